#pragma once

// A frame's native window on Win32: its class, and its window procedure,
// which places the layout on WM_SIZE, runs buttons and menu items (not
// while the frame waits), takes dropped files, tints the strips, shows the
// busy pointer, keeps the focus, and asks the frame, or while it waits the
// Waiting, before the window closes.

#include <windows.h>

#include "toolkit/win32/frame_manager_win.h"

namespace quorlin::toolkit {

inline constexpr const wchar_t* kWindowClass = L"QuorlinFrame";

// Places the window's layout in its client area.
LRESULT on_size(WinFrameManager::Window& window);

// Registers kWindowClass once; throws std::runtime_error when it cannot.
void register_window_class();

}  // namespace quorlin::toolkit
