#pragma once

// Native text (UTF-16, as Qt and Windows keep it) and 8-bit text, converted
// by the game's text rule (base/game_text.h): U+0000 to U+00FF are the
// bytes 0 to 255.

#include <string>
#include <string_view>

#include "base/game_text.h"
#include "base/line_ends.h"

namespace quorlin::toolkit {

using TextNotEightBit = base::NotEightBit;

// Throws TextNotEightBit for a character above U+00FF.
inline std::string to_eight_bit(std::u16string_view text) { return base::game_text_of(text); }

inline std::u16string from_eight_bit(std::string_view text) {
  return base::utf16_of_game_text(text);
}

// 8-bit text for the lexer's eyes only: each unit above U+00FF as 0x1A, so
// that offsets stay those of the native text. Never for the game.
std::string eight_bit_marked(std::u16string_view text);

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
