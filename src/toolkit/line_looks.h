#pragma once

// The looks of a line's characters, one TextStyle each, as a back end set
// them: what it must set for a line's new spans is only what differs.

#include <string>
#include <string_view>
#include <vector>

#include "toolkit/sheet.h"

namespace quorlin::toolkit {

// A character whose look is not known, among looks.
inline constexpr char kUnknownLook = 0x7F;

// Each character's look from a line's spans; characters in none, words'.
std::string looks_of(std::size_t size, const std::vector<StyledSpan>& spans);

// What to set so that a line that has `had` shows `wanted`: the stretches
// that differ, each in one style. A line of looks not known (or of another
// size) is set whole: in the look of words, the commonest, then the other
// spans, which are fewer stretches than one per run of looks.
std::vector<StyledSpan> looks_to_set(std::string_view wanted, std::string_view had);

}  // namespace quorlin::toolkit
