#include "cli/text.h"

#include <cstdio>

namespace quorlin::cli {

bool write_reply_to(std::FILE* stream, std::string_view game_text, bool as_bytes, ReplyEnd end) {
  // Piece by piece, so that a long reply costs no second copy of itself:
  // each byte's character stands alone.
  constexpr std::size_t kPiece = 64 * 1024;
  for (std::size_t at = 0; at < game_text.size(); at += kPiece) {
    const std::string_view piece = game_text.substr(at, kPiece);
    if (as_bytes) {
      if (std::fwrite(piece.data(), 1, piece.size(), stream) != piece.size()) {
        return false;
      }
      continue;
    }
    const std::string shown = utf8_of_game_text(piece);
    if (std::fwrite(shown.data(), 1, shown.size(), stream) != shown.size()) {
      return false;
    }
  }
  const bool ends_line = !game_text.empty() && game_text.back() == '\n';
  const bool ended = end == ReplyEnd::kZeroByte                 ? std::fputc('\0', stream) != EOF
                     : end == ReplyEnd::kLineFeed || !ends_line ? std::fputc('\n', stream) != EOF
                                                                : true;
  return ended && std::fflush(stream) == 0;
}

std::string on_one_line(std::string_view game_text) {
  std::string line;
  line.reserve(game_text.size());
  for (const char c : game_text) {
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\\') {
      line += "\\\\";
    } else {
      line += c;
    }
  }
  return line;
}

namespace {

bool is_control(unsigned char code) {
  return (code < 0x20 && code != '\n' && code != '\t') || (code >= 0x7F && code < 0xA0);
}

void add_escaped(std::string& into, unsigned char code) {
  constexpr char kHex[] = "0123456789abcdef";
  into += "\\x";
  into += kHex[code >> 4];
  into += kHex[code & 0xF];
}

}  // namespace

std::string controls_shown(std::string_view game_text) {
  std::string shown;
  shown.reserve(game_text.size());
  for (const char c : game_text) {
    const auto code = static_cast<unsigned char>(c);
    if (is_control(code)) {
      add_escaped(shown, code);
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string controls_shown_in_utf8(std::string_view utf8_text) {
  std::string shown;
  shown.reserve(utf8_text.size());
  for (std::size_t i = 0; i < utf8_text.size(); ++i) {
    const auto code = static_cast<unsigned char>(utf8_text[i]);
    const unsigned char next =
        i + 1 < utf8_text.size() ? static_cast<unsigned char>(utf8_text[i + 1]) : 0;
    if (code == 0xC2 && next >= 0x80 && next < 0xA0) {
      add_escaped(shown, next);
      ++i;
    } else if (code < 0x80 && is_control(code)) {
      add_escaped(shown, code);
    } else {
      shown += utf8_text[i];
    }
  }
  return shown;
}

}  // namespace quorlin::cli
