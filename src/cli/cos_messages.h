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

// The game's error at its place: "LABEL:LINE:COLUMN: " and the game's
// message (its control bytes shown; with `as_bytes` as the game's bytes,
// else as UTF-8), the position counted within a text that begins at
// `from`.
std::string located_error_text(std::string_view label, const report::LocatedError& error,
                               bool as_bytes, base::TextPosition from = {});

// The game's error `reply` to `request` of a .cos file: a first line at
// the error's place in the file (the part's first word when the game names
// no place), with the game's message; then a line of quorlin-inject's that
// says which part it was.
std::string cos_error_text(const caos::CosPart& request, std::string_view file_text,
                           std::string_view reply, std::string_view label,
                           const std::string& file_name);

}  // namespace quorlin::cli
