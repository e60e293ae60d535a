#pragma once

// The window's Edit and View commands: find, replace, go to a line and
// toggle comments in the input pane; show the console and the log, copy,
// clear and save the log; and zoom.

#include <string>

#include "toolkit/menus.h"

namespace quorlin::app {

class QuorlinFrame;

// Asks what to find, and selects its next place after the caret, the
// caret at its start; says so in the strip when it is nowhere.
void find(QuorlinFrame& window);
// The same for what was asked last, forward or back; asks when nothing was.
void find_next(QuorlinFrame& window, bool forward);
// Asks what to find and what to put in its place, and replaces every
// place in one step that Ctrl+Z takes back.
void replace(QuorlinFrame& window);
// Asks for a line's number and puts the caret at that line's start.
void go_to_line(QuorlinFrame& window);
// Puts a CAOS comment mark before each line under the selection, or takes
// them off when each has one.
void toggle_comment(QuorlinFrame& window);

void copy_log(QuorlinFrame& window);
void clear_log(QuorlinFrame& window);
void save_log(QuorlinFrame& window);

toolkit::Menu edit_menu();
toolkit::Menu view_menu();

}  // namespace quorlin::app
