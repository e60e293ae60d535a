#pragma once

// Where in a script the game's error reply places the error. A game names
// the place in one of two ways:
// - a line and maybe a column: "... at line 2, column 3";
// - a word: openc2e's "Command not found: cmd frob" (or "expr frob"), where
//   the place is the first such word outside strings and comments.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/text_position.h"

namespace quorlin::caos {

// Where the reply names a line, as the script's line and column, with the
// stretch of the reply that says so (" at line 2, column 3").
struct PlaceInReply {
  base::TextPosition position;
  bool has_column = false;
  std::size_t begin = 0;
  std::size_t end = 0;
};

// The last line the reply names; nothing when it names none.
std::optional<PlaceInReply> place_in_reply(std::string_view reply);

struct ErrorPlace {
  std::size_t offset = 0;  // in the script
  bool exact = false;      // a column or a word was named, not only a line
  std::string message;     // the reply, its line ends and its place in the script left out
};

// The error's place in `script`, the text that was sent, from the game's
// error `reply`; nothing when the reply names no place that the script has.
std::optional<ErrorPlace> error_place(std::string_view script, std::string_view reply);

// The reply without the line ends at its end.
std::string_view without_line_ends(std::string_view reply);

}  // namespace quorlin::caos
