/*
 * Flattens a line's styled spans into one style byte per character, then compares two such strings
 * to get the stretches to restyle. Wanted bytes 1 1 2 2 over had bytes 1 1 1 2 give the single
 * stretch [2, 3) in style 2.
 */
#include "toolkit/line_looks.h"

#include <algorithm>

namespace quorlin::toolkit {

std::string looks_of(std::size_t size, const std::vector<StyledSpan>& spans) {
  std::string looks(size, static_cast<char>(TextStyle::kWord));
  for (const StyledSpan& span : spans) {
    const std::size_t end = std::min(span.range.end, size);
    // Clamping both ends makes a span beyond the line, or a reversed one, fill nothing. Where
    // spans overlap, the later wins.
    std::fill(looks.begin() + static_cast<std::ptrdiff_t>(std::min(span.range.begin, end)),
              looks.begin() + static_cast<std::ptrdiff_t>(end), static_cast<char>(span.style));
  }
  return looks;
}

std::vector<StyledSpan> looks_to_set(std::string_view wanted, std::string_view had) {
  std::vector<StyledSpan> stretches;
  // A line only partly unknown still counts as known: its unknown bytes differ from the wanted
  // styles and so are set.
  const bool known = had.size() == wanted.size() &&
                     (had.empty() || !std::all_of(had.begin(), had.end(),
                                                  [](char look) { return look == kUnknownLook; }));
  if (!known) {
    stretches.push_back({{0, wanted.size()}, TextStyle::kWord});
  }
  for (std::size_t k = 0; k < wanted.size();) {
    const bool differs =
        known ? wanted[k] != had[k] : wanted[k] != static_cast<char>(TextStyle::kWord);
    if (!differs) {
      ++k;
      continue;
    }
    std::size_t end = k + 1;
    while (end < wanted.size() && wanted[end] == wanted[k] && (!known || wanted[end] != had[end])) {
      ++end;
    }
    stretches.push_back({{k, end}, static_cast<TextStyle>(wanted[k])});
    k = end;
  }
  return stretches;
}

}  // namespace quorlin::toolkit
