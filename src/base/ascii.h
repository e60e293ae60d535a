#pragma once

// CAOS words are the same in any case, and the game's text is 8-bit: only
// A to Z fold, never a byte above 127.

#include <string>
#include <string_view>

namespace quorlin::base {

std::string ascii_lower(std::string_view text);

}  // namespace quorlin::base
