#include "cli/text.h"

#include <cstdio>

namespace quorlin::cli {

bool decode_utf8(std::string_view bytes, std::u32string& out) {
  out.clear();
  out.reserve(bytes.size());
  for (std::size_t k = 0; k < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[k]);
    const int length = lead < 0x80           ? 1
                       : (lead >> 5) == 0x6  ? 2
                       : (lead >> 4) == 0xE  ? 3
                       : (lead >> 3) == 0x1E ? 4
                                             : 0;
    if (length == 0 || k + static_cast<std::size_t>(length) > bytes.size()) {
      return false;
    }
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(bytes[k + static_cast<std::size_t>(i)]);
      if ((next >> 6) != 0x2) {
        return false;
      }
      code = (code << 6) | (next & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    out += code;
    k += static_cast<std::size_t>(length);
  }
  return true;
}

std::string encode_utf8(std::u32string_view characters) {
  std::string out;
  out.reserve(characters.size());
  for (const char32_t c : characters) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string game_text_of(std::u32string_view characters) {
  std::string text(characters.size(), '\0');
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t k = 0; k < characters.size(); ++k) {
    const char32_t c = characters[k];
    if (c > 0xFF) {
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
      throw NotEightBit("the text holds the character " + encode_utf8(characters.substr(k, 1)) +
                        ", " + name + " at line " + std::to_string(line) + ", column " +
                        std::to_string(column) +
                        ", which has no 8-bit code (only U+0000 to U+00FF have one); remove or "
                        "replace it");
    }
    text[k] = static_cast<char>(static_cast<unsigned char>(c));
    line += c == U'\n' ? 1 : 0;
    column = c == U'\n' ? 1 : column + 1;
  }
  return text;
}

std::string game_text_of_input(std::string_view bytes) {
  std::u32string characters;
  if (!decode_utf8(bytes, characters)) {
    return std::string(bytes);
  }
  // Editors on Windows begin UTF-8 files with a byte order mark: it marks
  // the encoding, and is no character of the command.
  const bool marked = !characters.empty() && characters.front() == U'\uFEFF';
  return game_text_of(std::u32string_view(characters).substr(marked ? 1 : 0));
}

std::string utf8_of_game_text(std::string_view game_text) {
  std::u32string characters(game_text.size(), U'\0');
  for (std::size_t k = 0; k < game_text.size(); ++k) {
    characters[k] = static_cast<unsigned char>(game_text[k]);
  }
  return encode_utf8(characters);
}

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

}  // namespace quorlin::cli
