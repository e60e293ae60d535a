#pragma once

// The game and the connection chosen in the window's menus, kept beside
// its history ("connection" in the state folder) for the next run.

#include <optional>
#include <string>
#include <string_view>

#include "route/route_choice.h"

namespace quorlin::app {

std::optional<std::string> choice_path();

// One "key=value" a line: game (when one was chosen), way (automatic,
// wine or tcp), prefix, port.
std::string choice_text(const route::RouteChoice& choice);
// Nothing when the text is not in that form.
std::optional<route::RouteChoice> choice_of(std::string_view text);

struct ChoiceRead {
  std::optional<route::RouteChoice> choice;  // nothing when none was kept
  std::string notice;                        // as for the history
};
ChoiceRead read_choice(const std::string& path);
// Throws std::runtime_error as write_state_file does.
void write_choice(const std::string& path, const route::RouteChoice& choice);

}  // namespace quorlin::app
