#pragma once

// The files last opened or saved in the window, which its File menu lists,
// kept in the state folder ("recent") a path a line.

#include <cstddef>
#include <optional>
#include <string>

namespace quorlin::app {

inline constexpr std::size_t kMostRecentFiles = 10;
inline constexpr const char* kRecentFilesLabel = "the list of recent files";

std::optional<std::string> recent_files_path();

}  // namespace quorlin::app
