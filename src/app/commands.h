#pragma once

// The main window's commands: its buttons' and its menus'.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/version.h"
#include "toolkit/menus.h"
#include "toolkit/sheet.h"

namespace quorlin::app {

class QuorlinFrame;

inline constexpr const char* kAboutTitle = "Creatures Adventures Quorlin";
// Short lines, which no notice breaks in the middle of a phrase.
inline constexpr const char* kAboutText = "Version " QUORLIN_VERSION
                                          "\n"
                                          "Written by the Quorlin developers\n"
                                          "Copyright (c) 2026 the Quorlin developers\n"
                                          "MIT licence: https://opensource.org/license/mit";

// The most of a reply that the reply pane shows: as much as the game's
// block holds. An engine over TCP may send far more, which would keep the
// window busy for a minute; quorlin-inject prints all of it.
inline constexpr std::size_t kLongestShownReply = 1'048'576;

// Sends `command` to the game under the busy pointer, the window alive but
// taking no input meanwhile, and puts the reply in the result pane;
// returns the reply. The reply pane is emptied first, so that it shows only
// what the game said to this command, and the session's log keeps the
// exchange. The message strip tells when the game did not answer (as
// quorlin-inject does), or reported an error; for an error that the reply
// places in the command, when the command stands at `placed_at` of the
// input pane, the caret goes there and its line is marked. An error passes
// on to the caller, which shows it in the strip.
std::string send_command(QuorlinFrame& window, const std::string& command,
                         std::optional<std::size_t> placed_at);

// The input pane's whole text sent so.
std::string inject(QuorlinFrame& window);
// What is selected in the input pane, or the line the caret is on.
void inject_selection(QuorlinFrame& window);
void inject_line(QuorlinFrame& window);
// A line entered in the console: sent, and kept in the console's history.
void run_console_line(QuorlinFrame& window, const std::string& line);

// The caret to `offset` of the input pane, its line marked: where an error is.
void point_at(QuorlinFrame& window, std::size_t offset);

// Empties the strip, the input pane's marks and the reply pane, so that
// nothing of the last command is taken for the next one's.
void clear_panes(QuorlinFrame& window);

std::string on_inject(toolkit::Sheet& gadget);

// Sends the input pane's text as a .cos file, part by part: its event
// scripts and install script, or with `removal` its removal script. The
// reply pane shows each part's reply; the strip says what the game took,
// and for a part that failed, why, with the caret at the error's place in
// the input pane and its line marked.
void install_cos(QuorlinFrame& window, bool removal);

// One step back (or forward) through the commands injected, shown in the
// input pane with the caret at its end; nothing past either end.
void walk_history(QuorlinFrame& window, bool back);

// Shows the version notice.
void about(QuorlinFrame& window);
void on_about(toolkit::Sheet& gadget);

// Sends the input pane's text as a .cos file, but only the event script or
// install script that the caret stands in.
void install_part_at_caret(QuorlinFrame& window);

// After an install that stopped part way, takes out what went in: the
// file's removal script when it has one, else `scrx` of each event script
// that the game took.
void remove_what_went_in(QuorlinFrame& window);

// The menus of the main window, the File menu listing its recent files,
// the Connection menu its port or prefix.
toolkit::MenuBar main_menus(QuorlinFrame& window);

}  // namespace quorlin::app
