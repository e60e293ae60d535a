#pragma once

// Errors at a place, in the form that editors read:
// "FILE:LINE:COLUMN: message", FILE being the path as given, "-" for
// standard input or "command" for a command given as an argument.

#include <string>
#include <string_view>

#include "base/text_position.h"
#include "caos/cos_requests.h"
#include "report/located_error.h"

namespace quorlin::cli {

// What stands for the text's source before the line and column.
inline constexpr const char* kStandardInputLabel = "-";
inline constexpr const char* kCommandLabel = "command";

std::string located(std::string_view label, base::TextPosition at, std::string_view message);

// The game's error at its place, its message in the terminal's text: the
// place's position within a text that begins at `from`.
std::string spot_text(std::string_view label, const report::LocatedError& spot,
                      base::TextPosition from = {});

// The game's error `reply` to a command `sent` from `label`, where it
// begins at `from`: its place first, then the game's message (its control
// bytes shown, its place in the command left out); nothing when the reply
// names no place.
std::string command_error_text(std::string_view label, std::string_view sent,
                               std::string_view reply, base::TextPosition from = {});

// The game's error `reply` to `request` of a .cos file: a first line at
// the error's place in the file (the part's first word when the game names
// no place), with the game's message; then a line of quorlin-inject's that
// says which part it was.
std::string cos_error_text(const caos::CosPart& request, std::string_view file_text,
                           std::string_view reply, std::string_view label,
                           const std::string& file_name);

}  // namespace quorlin::cli
