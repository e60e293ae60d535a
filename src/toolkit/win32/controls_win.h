#pragma once

// The native controls of the Windows back end: one per gadget of a frame's
// layout, made as children of the frame's window, and the rich edit's
// plain-text streaming. Text crosses by character code (U+0000 to U+00FF).

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/menus.h"
#include "toolkit/sheet.h"
#include "toolkit/win32/frame_manager_win.h"

namespace quorlin::toolkit {

inline constexpr int kFirstControlId = 100;
// Menu items, far from the controls.
inline constexpr int kFirstMenuId = 0x7000;
// Emptying a rich edit costs it more with every line it holds (seconds for
// ten thousand), far more than a new control does.
inline constexpr LRESULT kMostLinesToEmpty = 1000;

// A frame shown by the back end, with its controls.
struct WinFrameManager::Window {
  SimpleFrame* frame = nullptr;
  Sheet* layout = nullptr;
  HWND handle = nullptr;
  bool busy = false;
  std::map<const Sheet*, HWND> controls;
  std::map<int, PushButton*> buttons;
  int next_id = kFirstControlId;
  HWND first_editor = nullptr;
  std::map<HWND, NoticeStyle> strips;  // each strip's control and its message's style
  HWND focus_target = nullptr;         // where the frame's focus goes when it gets it
  // While the frame waits aside: whom a close and Escape concern, and the
  // controls turned off meanwhile with the focus before.
  Waiting* waiting = nullptr;
  std::vector<HWND> disabled;
  HWND focus_before = nullptr;
  std::map<int, const MenuItem*> menu_items;  // each item's command id
  HACCEL keystrokes = nullptr;                // the items' keystrokes
  std::vector<HACCEL> old_keystrokes;         // those of the menus before
};

std::wstring wide(std::string_view text);
std::string eight_bit(const std::wstring& text);
std::wstring window_text(HWND control);

// Shows `text` as the plain characters it is, never read as RTF, drawn
// only once the whole of it is in.
void stream_plain_text(HWND control, std::string_view text);

// Makes the controls of the gadgets under `sheet`, in `font`. Throws
// std::runtime_error when a control cannot be made, TypeError for a gadget
// the back end cannot show.
void make_controls(WinFrameManager::Window& window, Sheet& sheet, HFONT font);

// An empty rich edit in the place of `old`, which it destroys: the same
// place in the tab order, size, font, state and focus.
HWND renew_rich_edit(WinFrameManager::Window& window, HWND old);

// The same for the editor of `sheet`, a new one that holds `text`.
HWND renew_code_editor(WinFrameManager::Window& window, HWND old, TextEditor& sheet,
                       std::string_view text);

// Shows or hides the controls of the gadgets under a panel as it is set.
void show_panel_controls(WinFrameManager::Window& window, const Sheet& panel);

HFONT message_font();
// The fixed-width font of code, made once.
HFONT code_font();

}  // namespace quorlin::toolkit
