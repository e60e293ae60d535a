#pragma once

// The File menu's commands: the input pane's text kept in files, with
// nothing lost by a close, an open over it, a full disk or another
// program's write.

#include <string>
#include <vector>

namespace quorlin::app {

class QuorlinFrame;

// Each asks first when the pane holds unsaved text; a failure is said in
// the strip, and the pane keeps what it held.
void new_file(QuorlinFrame& window);
void open_file(QuorlinFrame& window);
// Opens `path` without asking for it; false when nothing was opened.
bool open_path(QuorlinFrame& window, const std::string& path);
// The file named on the command line: one that is not there yet is the
// file that Save makes.
void open_at_start(QuorlinFrame& window, const std::string& path);
// Save asks for a name when the text has none. True once the text is on
// the disk.
bool save_file(QuorlinFrame& window);
bool save_file_as(QuorlinFrame& window);

// Whether the pane holds text that would be lost: changed since it was
// opened or saved, and not merely a command injected from a pane that
// holds no file (the history keeps those).
bool has_unsaved_text(QuorlinFrame& window);
// Asks whether to save unsaved text before `doing` ("closing"); true when
// the window may go on: saved, or the user let it go.
bool may_leave_text(QuorlinFrame& window, const std::string& doing);

// Opens the first of files dropped on the window.
void open_dropped(QuorlinFrame& window, const std::vector<std::string>& paths);

}  // namespace quorlin::app
