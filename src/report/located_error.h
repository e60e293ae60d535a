#pragma once

// The game's error at its place in the text that was sent: a command, or a
// .cos file one of whose parts the game refused. The one way from a
// game's reply to a line and column, for the window and the terminal.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/text_position.h"
#include "caos/cos_requests.h"

namespace quorlin::report {

struct LocatedError {
  std::size_t offset = 0;  // where the caret goes, in the text
  base::TextPosition at;   // that offset's line and column
  bool placed = false;     // the reply named the place; else it is the part's start
  bool exact = false;      // the reply named the column or the word, not the line only
  std::string message;     // the game's message, the place it names left out
};

// In a command `sent`, whose first line may be its request's own (the game
// counts the script's lines after it); nothing when the reply names no
// place that the command has.
std::optional<LocatedError> command_error(std::string_view sent, std::string_view reply);

// In the .cos file `file_text`, for its part `part`; at the part's first
// word when the reply names no place.
LocatedError part_error(const caos::CosPart& part, std::string_view file_text,
                        std::string_view reply);

// "line 3, column 7" (or "line 3" when only the line is known).
std::string line_and_column(const LocatedError& spot);

}  // namespace quorlin::report
