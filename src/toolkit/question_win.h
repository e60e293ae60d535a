#pragma once

// A question that the user answers with a line of text, owned by `owner`;
// texts in UTF-8. Nothing when the user cancels.

#include <windows.h>

#include <optional>
#include <string>

namespace quorlin::toolkit {

std::optional<std::string> ask_line(HWND owner, const std::string& title,
                                    const std::string& question, const std::string& initial);

}  // namespace quorlin::toolkit
