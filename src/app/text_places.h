#pragma once

// Places in an editor's text that the window's editing commands find: a
// line by its number, the line at an offset, a word searched for, and the
// lines that Toggle Comment turns. The text's lines end with one line feed
// each, as an editor gives them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/sheet.h"

namespace quorlin::app {

// How many lines the text has: one more than its line feeds.
std::size_t line_count(std::string_view text);

// Where line `number` (from 1) begins, or nothing when the text has no
// such line.
std::optional<std::size_t> line_start(std::string_view text, std::size_t number);

// The line that `offset` stands on, without its line feed.
toolkit::TextRange line_at(std::string_view text, std::size_t offset);

// The number (from 1) of the line that `offset` stands on.
std::size_t line_number_at(std::string_view text, std::size_t offset);

// The next place of `what` in the text, ignoring the case of ASCII letters
// as CAOS does: forward from `from`, or backward from before it, wrapping
// round at either end; nothing when it is nowhere or `what` is empty.
std::optional<toolkit::TextRange> find_text(std::string_view text, std::string_view what,
                                            std::size_t from, bool forward);

// Every place of `what` replaced by `with`, in the same way; how many.
struct Replaced {
  std::string text;
  std::size_t count = 0;
  // The stretch of the old text that changed, first place to last.
  toolkit::TextRange changed;
};
Replaced replace_all(std::string_view text, std::string_view what, std::string_view with);

// The whole lines under `selection`, and their text with a CAOS comment
// mark ("* ") put before each, or taken off when each line that holds
// anything has one already.
struct Commented {
  toolkit::TextRange lines;
  std::string text;
};
Commented toggle_comment(std::string_view text, toolkit::TextRange selection);

}  // namespace quorlin::app
