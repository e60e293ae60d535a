#pragma once

// Where an offset of a text stands as a line and a column, both from 1, a
// column counting the text's units (the game's text: bytes) from the
// line's start. The one place where lines and columns are counted.

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace quorlin::base {

struct TextPosition {
  int line = 1;
  int column = 1;
  friend bool operator==(const TextPosition&, const TextPosition&) = default;
};

// The second half of a UTF-16 surrogate pair, which adds no column.
template <typename Char>
bool is_second_half(Char c) {
  if constexpr (sizeof(Char) == 2) {
    return c >= 0xDC00 && c <= 0xDFFF;
  } else {
    return false;
  }
}

// Moves `at` past the unit `c`.
template <typename Char>
void advance(TextPosition& at, Char c) {
  if (c == Char('\n')) {
    ++at.line;
    at.column = 1;
  } else if (!is_second_half(c)) {
    ++at.column;
  }
}

// Counts forward from the last offset it was asked for, so that asking for
// offsets in increasing order costs one pass over the text in all; an
// offset before the last one counts again from the start. An offset past
// the end is the end's. A unit for which `skip` holds (the second half of
// a UTF-16 surrogate pair) adds no column.
template <typename Char>
class BasicPositionCounter {
 public:
  explicit BasicPositionCounter(std::basic_string_view<Char> text) : text_(text) {}

  TextPosition at(std::size_t offset) {
    offset = std::min(offset, text_.size());
    if (offset < counted_) {
      counted_ = 0;
      position_ = TextPosition{};
    }
    for (; counted_ < offset; ++counted_) {
      advance(position_, text_[counted_]);
    }
    return position_;
  }

 private:
  std::basic_string_view<Char> text_;
  std::size_t counted_ = 0;
  TextPosition position_;
};

using PositionCounter = BasicPositionCounter<char>;

inline TextPosition position_at(std::string_view text, std::size_t offset) {
  return PositionCounter(text).at(offset);
}

// Where `inner`, a position in a text that begins at `start` of another
// text, stands in that other text.
inline TextPosition within(TextPosition start, TextPosition inner) {
  return inner.line == 1 ? TextPosition{start.line, start.column + inner.column - 1}
                         : TextPosition{start.line + inner.line - 1, inner.column};
}

// The offset of `position` in `text`; a position past a line's end or the
// text's end is taken as that end, a column below 1 as 1.
std::size_t offset_of(std::string_view text, TextPosition position);

}  // namespace quorlin::base
