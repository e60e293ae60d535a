#pragma once

// A modder's .cos file cut into its parts: the install script (the
// commands at the top level), the event scripts (each `scrp F G S E` ...
// `endm`) and the removal script (everything after a word `rscr`). The file
// is read by the lexer (caos/lexer.h), so a word inside a string, a byte
// string or a comment is never taken for a boundary. Linear in the file's
// size.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_position.h"

namespace quorlin::caos {

using base::TextPosition;

// The file cannot be cut into parts. what() is "line L: " and the detail.
class CosFileError : public std::runtime_error {
 public:
  CosFileError(TextPosition at, const std::string& detail)
      : std::runtime_error("line " + std::to_string(at.line) + ": " + detail),
        at_(at),
        detail_(detail) {}
  TextPosition at() const { return at_; }
  const std::string& detail() const { return detail_; }

 private:
  TextPosition at_;
  std::string detail_;
};

// Bytes [begin, end) of the file.
struct Stretch {
  std::size_t begin = 0;
  std::size_t end = 0;
};

struct CosScript {
  std::string classifier;          // "F G S E" of an event script, as the game takes it
  std::size_t start = 0;           // its first word (`scrp` of an event script)
  TextPosition start_at;           // where `start` stands in the file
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

}  // namespace quorlin::caos
