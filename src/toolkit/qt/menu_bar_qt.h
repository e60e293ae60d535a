#pragma once

// A frame's menu bar as Qt's: each item an action with its keystrokes (both
// Enter keys for Enter), check items checked as their menu opens; an item
// does nothing while the bar takes no input, as while the frame waits.

class QMenuBar;

namespace quorlin::toolkit {

class SimpleFrame;

QMenuBar* make_menu_bar(SimpleFrame& frame);

}  // namespace quorlin::toolkit
