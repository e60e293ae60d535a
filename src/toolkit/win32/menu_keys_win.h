#pragma once

// A frame's menus and their keystrokes on Win32: the menu bar with a
// command id per item and an accelerator table; the keystrokes chosen
// from the message loop, which also hides a window's strips on Escape.

#include <windows.h>

#include <map>
#include <memory>

#include "toolkit/win32/frame_manager_win.h"

namespace quorlin::toolkit {

// The frame's menus made anew, each item with a command id of its own, and
// a table of their keystrokes. VK_RETURN is both Enter keys.
void make_menus(WinFrameManager::Window& window);

// Whether a key going to the window is an item's keystroke, which chooses
// nothing while the frame waits and must not be typed either.
bool is_item_keystroke(const WinFrameManager::Window& window, const MSG& message);

// Hands a message of the loop on: a menu item's keystroke chooses the item,
// Escape hides the strips of the window it is typed in, and the rest goes
// to its window.
void dispatch(const std::map<const SimpleFrame*, std::unique_ptr<WinFrameManager::Window>>& windows,
              MSG& message);

}  // namespace quorlin::toolkit
