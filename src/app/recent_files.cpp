/*
 * Takes the list's path from state_path, so it is empty when that finds no folder.
 */
#include "app/recent_files.h"

#include "app/state_file.h"

namespace quorlin::app {

std::optional<std::string> recent_files_path() { return state_path("recent"); }

}  // namespace quorlin::app
