#include "toolkit/win32/menu_keys_win.h"

#include <string>
#include <vector>

#include "base/utf8_win.h"
#include "toolkit/commands.h"
#include "toolkit/menus.h"
#include "toolkit/win32/controls_win.h"

namespace quorlin::toolkit {
namespace {

using Window = WinFrameManager::Window;

// The key's codes: the main key's and the keypad's, or none.
std::vector<WORD> virtual_keys(const Keystroke& keystroke) {
  switch (keystroke.key) {
    case Key::kEnter:
      return {VK_RETURN};
    case Key::kEscape:
      return {VK_ESCAPE};
    case Key::kUp:
      return {VK_UP};
    case Key::kDown:
      return {VK_DOWN};
    case Key::kLetter:
      return {static_cast<WORD>(keystroke.letter)};
    case Key::kF3:
      return {VK_F3};
    case Key::kPlus:
      return {VK_OEM_PLUS, VK_ADD};
    case Key::kMinus:
      return {VK_OEM_MINUS, VK_SUBTRACT};
    case Key::kZero:
      return {'0', VK_NUMPAD0};
    case Key::kSlash:
      return {VK_OEM_2, VK_DIVIDE};
    case Key::kNone:
      break;
  }
  return {};
}

// A keystroke of a menu item, typed in a frame's window, chooses the item.
bool chose_by_keystroke(const std::map<const SimpleFrame*, std::unique_ptr<Window>>& windows,
                        MSG& message) {
  for (const auto& [frame, window] : windows) {
    if (window->keystrokes != nullptr &&
        (message.hwnd == window->handle || IsChild(window->handle, message.hwnd)) &&
        TranslateAcceleratorW(window->handle, window->keystrokes, &message) != 0) {
      return true;
    }
  }
  return false;
}

// Escape hides the strips of the window it is typed in.
bool hid_strips(const std::map<const SimpleFrame*, std::unique_ptr<Window>>& windows,
                const MSG& message) {
  if (message.message != WM_KEYDOWN || message.wParam != VK_ESCAPE) {
    return false;
  }
  bool hid = false;
  for (const auto& [frame, window] : windows) {
    if (message.hwnd != window->handle && !IsChild(window->handle, message.hwnd)) {
      continue;
    }
    MessageStrip* strip = window->frame->message_strip();
    if (strip != nullptr && !strip->message().empty()) {
      show_message(*strip, "");
      hid = true;
    }
  }
  return hid;
}

}  // namespace

void make_menus(Window& window) {
  const MenuBar& bar = window.frame->menu_bar();
  window.menu_items.clear();
  if (bar.empty()) {
    return;
  }
  HMENU menus = CreateMenu();
  std::vector<ACCEL> keys;
  int id = kFirstMenuId;
  for (const Menu& menu : bar) {
    HMENU popup = CreatePopupMenu();
    for (const MenuItem& item : menu.items) {
      if (item.label.empty()) {
        AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
        continue;
      }
      const std::string shown = keystroke_text(item.keystroke);
      AppendMenuW(popup, MF_STRING, static_cast<UINT_PTR>(id),
                  base::wide_of_utf8(item.label + (shown.empty() ? "" : "\t" + shown)).c_str());
      if (item.radio) {
        MENUITEMINFOW radio = {};
        radio.cbSize = sizeof radio;
        radio.fMask = MIIM_FTYPE;
        radio.fType = MFT_STRING | MFT_RADIOCHECK;
        SetMenuItemInfoW(popup, static_cast<UINT>(id), FALSE, &radio);
      }
      window.menu_items[id] = &item;
      for (const WORD key : virtual_keys(item.keystroke)) {
        const auto flags = static_cast<BYTE>(FVIRTKEY | (item.keystroke.control ? FCONTROL : 0) |
                                             (item.keystroke.shift ? FSHIFT : 0));
        keys.push_back(ACCEL{flags, key, static_cast<WORD>(id)});
      }
      ++id;
    }
    AppendMenuW(menus, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), wide(menu.title).c_str());
  }
  HMENU old = GetMenu(window.handle);
  SetMenu(window.handle, menus);
  if (old != nullptr) {
    DestroyMenu(old);
  }
  // The table in use may be the one whose keystroke is being handled, so
  // each lasts as long as the window.
  if (window.keystrokes != nullptr) {
    window.old_keystrokes.push_back(window.keystrokes);
  }
  window.keystrokes =
      keys.empty() ? nullptr : CreateAcceleratorTableW(keys.data(), static_cast<int>(keys.size()));
}

bool is_item_keystroke(const Window& window, const MSG& message) {
  if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) {
    return false;
  }
  const bool control = GetKeyState(VK_CONTROL) < 0;
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  for (const Menu& menu : window.frame->menu_bar()) {
    for (const MenuItem& item : menu.items) {
      for (const WORD key : virtual_keys(item.keystroke)) {
        if (key == message.wParam && item.keystroke.control == control &&
            item.keystroke.shift == shift) {
          return true;
        }
      }
    }
  }
  return false;
}

void dispatch(const std::map<const SimpleFrame*, std::unique_ptr<Window>>& windows, MSG& message) {
  if (!chose_by_keystroke(windows, message) && !hid_strips(windows, message)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace quorlin::toolkit
