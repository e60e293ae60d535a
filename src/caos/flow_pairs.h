#pragma once

// The words of CAOS that belong together as a pair: doif and endi, reps and
// repe, loop and untl or ever, enum (esee, etch, epas) and next, scrp and
// endm, subr and retn. A pair may hold pairs of its own family, nested.

#include <cstddef>
#include <optional>
#include <string_view>

namespace quorlin::caos {

struct WordRange {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool operator==(const WordRange&) const = default;
};

struct FlowPair {
  WordRange opening;
  WordRange closing;
};

// Whether `offset` stands in or right after a word of a pair, as the raw
// text has it (a string or a comment may hold it yet): a look at `text`
// around the offset only.
bool at_pair_word(std::string_view text, std::size_t offset);

// When `offset` stands in a word of a pair, or right after it, that word
// and its partner, outside strings and comments; nothing when it does not,
// or when the partner is missing. Costs nothing unless the offset is at
// such a word, then one pass over the text.
std::optional<FlowPair> pair_at(std::string_view text, std::size_t offset);

}  // namespace quorlin::caos
