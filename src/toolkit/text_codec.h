#pragma once

// Native text (UTF-16, as Qt and Windows keep it) and 8-bit text, converted
// by character code: U+0000 to U+00FF are the bytes 0 to 255.

#include <stdexcept>
#include <string>
#include <string_view>

#include "base/line_ends.h"

namespace quorlin::toolkit {

// A character that has no 8-bit code; the message names it and where it is.
class TextNotEightBit : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws TextNotEightBit for a character above U+00FF.
std::string to_eight_bit(std::u16string_view text);

std::u16string from_eight_bit(std::string_view text);

// Between the program's line feeds and the native controls' line ends.
using base::with_crlf;
using base::with_line_feeds;

// Breaking a very long line at word boundaries costs the text controls of
// both back ends far more than breaking it anywhere, or not at all: a
// reply with a line longer than this is shown without word wrap.
inline constexpr std::size_t kLongLine = 4096;

// Whether a line of `text` (lines end at LF) is longer than kLongLine.
bool has_long_line(std::string_view text);

}  // namespace quorlin::toolkit
