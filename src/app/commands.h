#pragma once

// The two button commands of the main window.

#include <cstddef>
#include <string>

#include "base/version.h"
#include "link/route.h"
#include "toolkit/sheet.h"

namespace quorlin::app {

inline constexpr const char* kAboutTitle = "Creatures Adventures Quorlin";
// Short lines, which no notice breaks in the middle of a phrase.
inline constexpr const char* kAboutText = "Version " QUORLIN_VERSION
                                          "\n"
                                          "Written by the Quorlin developers\n"
                                          "Copyright (c) 2026 the Quorlin developers\n"
                                          "MIT licence: https://opensource.org/license/mit";

// What the window says when the game ran the command and reported an error.
inline constexpr const char* kGameReportedError =
    "the game reported an error in the command; its message is in the reply pane";

// The most of a reply that the reply pane shows: as much as the game's
// block holds. An engine over TCP may send far more, which would keep the
// window busy for a minute; quorlin-inject prints all of it.
inline constexpr std::size_t kLongestShownReply = 1'048'576;

// Sends the input pane's text to the game under the busy pointer, the
// window alive but taking no input meanwhile, and puts the reply in the
// result pane; returns the reply. The reply pane is emptied first, so that
// it shows only what the game said to this command. The message strip
// tells when the game did not answer (as quorlin-inject does), or reported
// an error; for an error that the reply places in the command, the caret
// goes there and its line is marked. An error passes on to the caller,
// which shows it in the strip.
std::string on_inject(toolkit::Sheet& gadget);

// The version notice's text, which also says where the window's commands go.
std::string about_text(const link::Route& route);

// Shows the version notice.
void on_about(toolkit::Sheet& gadget);

}  // namespace quorlin::app
