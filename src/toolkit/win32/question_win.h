#pragma once

// Questions owned by `owner`, whose texts and answers are UTF-8.

#include <windows.h>

#include <optional>
#include <string>

namespace quorlin::toolkit {

std::optional<std::string> ask_line(HWND owner, const std::string& title,
                                    const std::string& question, const std::string& initial);

// The system's Open or Save As dialog, beginning at `suggested` (a path or
// nothing); the path chosen, or nothing when the user cancels.
std::optional<std::string> ask_file_name(HWND owner, bool open, const std::string& suggested);

}  // namespace quorlin::toolkit
