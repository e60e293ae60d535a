#pragma once

// A modder's .cos file cut into its parts: the install script (the
// commands at the top level), the event scripts (each `scrp F G S E` ...
// `endm`) and the removal script (everything after a word `rscr`). The
// file is read by the CAOS lexer's rules, as the engine reads it: a `*`
// begins a comment to the end of its line, a string runs from `"` to the
// next `"` not escaped by `\` on the same line, and a byte string from `[`
// to `]`; so a word inside one of them is never taken for a boundary.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorlin::cli {

// The file cannot be cut into parts; the message names the line.
class CosFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Bytes [begin, end) of the file.
struct Stretch {
  std::size_t begin = 0;
  std::size_t end = 0;
};

struct CosScript {
  std::string classifier;          // "F G S E" of an event script, as the game takes it
  std::size_t start = 0;           // its first word (`scrp` of an event script)
  std::size_t end = 0;             // past its last (`endm`); the file's end for the removal
  std::vector<Stretch> stretches;  // the text sent for it, in the file's order
  bool has_words = false;          // more than white space and comments
};

struct CosFile {
  CosScript install;  // the file's top level before `rscr`, event scripts left out
  std::vector<CosScript> event_scripts;
  std::optional<CosScript> removal;  // after `rscr`, when there is one
  // What the lexer found, in order: for the TCP form, which leaves comments
  // out, and for checks that no boundary falls inside one.
  std::vector<Stretch> comments;
  std::vector<Stretch> strings;  // strings and byte strings, quotes and brackets included
};

// Cuts `text`, the game's text of the file. Throws CosFileError for a
// string or byte string not closed, a `scrp` without four numbers, or an
// event script without its `endm` (or with a `scrp` or `rscr` inside).
CosFile split_cos_file(std::string_view text);

// A line and a column (in characters of the game's text), both from 1.
struct TextPosition {
  int line = 1;
  int column = 1;
};

TextPosition position_at(std::string_view text, std::size_t offset);

// The offset of `position` in `text`; a position past a line's end or the
// text's end is taken as that end.
std::size_t offset_of(std::string_view text, TextPosition position);

}  // namespace quorlin::cli
