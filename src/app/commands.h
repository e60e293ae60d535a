#pragma once

// The two button commands of the main window.

#include <string>

#include "toolkit/sheet.h"

namespace quorlin::app {

inline constexpr const char* kAboutTitle = "Creatures Adventures Quorlin";
inline constexpr const char* kAboutText =
    "Version 1.1\n"
    "Written by the Quorlin developers\n"
    "Copyright (c) 2026 the Quorlin developers; MIT licence\n"
    "https://github.com/quorlin-developers/quorlin";

// Sends the input pane's text to the game under the busy pointer and puts
// the reply in the result pane; returns the reply. An error passes on to
// the caller and leaves both panes as they were.
std::string on_inject(toolkit::Sheet& gadget);

// Shows the version notice.
void on_about(toolkit::Sheet& gadget);

}  // namespace quorlin::app
