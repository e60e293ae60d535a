/*
 * Finds the line's start by stepping over line feeds, then adds the column, held to that line's
 * end.
 */
#include "base/text_position.h"

namespace quorlin::base {

std::size_t offset_of(std::string_view text, TextPosition position) {
  std::size_t line_start = 0;
  for (int line = 1; line < position.line; ++line) {
    const std::size_t end = text.find('\n', line_start);
    if (end == std::string_view::npos) {
      return text.size();
    }
    line_start = end + 1;
  }
  const std::size_t line_end = std::min(text.find('\n', line_start), text.size());
  const std::size_t column = position.column > 0 ? static_cast<std::size_t>(position.column) : 1;
  return std::min(line_start + column - 1, line_end);
}

}  // namespace quorlin::base
