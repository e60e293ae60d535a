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

}  // namespace quorlin::cli
