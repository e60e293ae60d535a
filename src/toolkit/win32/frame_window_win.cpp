#include "toolkit/win32/frame_window_win.h"

#include <richedit.h>
#include <shlobj.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/system_reason.h"
#include "base/utf8_win.h"
#include "toolkit/commands.h"
#include "toolkit/win32/code_editor_win.h"
#include "toolkit/win32/controls_win.h"
#include "toolkit/win32/frame_geometry.h"

namespace quorlin::toolkit {
namespace {

using Window = WinFrameManager::Window;

Window* window_of(HWND handle) {
  return reinterpret_cast<Window*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
}

LRESULT on_command(Window& window, WPARAM wparam, LPARAM lparam) {
  // From a menu (0) or a keystroke (1); not while the frame waits.
  if (lparam == 0 && HIWORD(wparam) <= 1) {
    const auto item = window.menu_items.find(LOWORD(wparam));
    if (item != window.menu_items.end() && !window.waiting) {
      choose(*window.frame, *item->second);
    }
    return 0;
  }
  const auto found = window.buttons.find(LOWORD(wparam));
  // Wine's button still tells of a BM_CLICK while it is disabled.
  if (HIWORD(wparam) == BN_CLICKED && found != window.buttons.end() &&
      IsWindowEnabled(reinterpret_cast<HWND>(lparam))) {
    activate(*found->second);
  } else if (HIWORD(wparam) == EN_CHANGE) {
    code_editor_changed(reinterpret_cast<HWND>(lparam));
  }
  return 0;
}

// The paths of a drop: a DROPFILES, then the names, each ended by a zero
// and the list by another. Read here, so that the program needs no SHELL32.
std::vector<std::string> dropped_paths(HGLOBAL drop) {
  std::vector<std::string> paths;
  const auto* head = static_cast<const DROPFILES*>(GlobalLock(drop));
  if (head == nullptr) {
    return paths;
  }
  const SIZE_T size = GlobalSize(drop);
  const char* bytes = reinterpret_cast<const char*>(head);
  if (head->fWide && head->pFiles < size) {
    const std::wstring_view names(reinterpret_cast<const wchar_t*>(bytes + head->pFiles),
                                  (size - head->pFiles) / sizeof(wchar_t));
    for (std::size_t at = 0; at < names.size() && names[at] != L'\0';) {
      const std::size_t end = std::min(names.find(L'\0', at), names.size());
      paths.push_back(base::utf8_of_wide(names.substr(at, end - at)));
      at = end + 1;
    }
  }
  GlobalUnlock(drop);
  return paths;
}

// The files of a drop, told to the frame; not while it waits.
LRESULT on_drop(Window& window, HGLOBAL drop) {
  const std::vector<std::string> paths = dropped_paths(drop);
  GlobalFree(drop);
  if (!window.waiting && !paths.empty()) {
    window.frame->files_dropped(paths);
  }
  return 0;
}

LRESULT on_notify(const NMHDR& header) {
  if (header.code == EN_SELCHANGE) {
    code_editor_caret_moved(header.hwndFrom, reinterpret_cast<const SELCHANGE&>(header).chrg);
  }
  return 0;
}

// A strip's background tells the style its words tell: a tint of the
// window's colour, or the window's colour itself.
HBRUSH strip_brush(NoticeStyle style, HDC context) {
  static HBRUSH brushes[3] = {};
  static COLORREF colours[3] = {};
  const auto k = static_cast<std::size_t>(style);
  if (brushes[k] == nullptr) {
    const COLORREF base = GetSysColor(COLOR_BTNFACE);
    const COLORREF tint = style == NoticeStyle::kError     ? RGB(220, 50, 47)
                          : style == NoticeStyle::kWarning ? RGB(230, 160, 0)
                                                           : base;
    colours[k] = RGB((GetRValue(base) * 3 + GetRValue(tint)) / 4,
                     (GetGValue(base) * 3 + GetGValue(tint)) / 4,
                     (GetBValue(base) * 3 + GetBValue(tint)) / 4);
    brushes[k] = CreateSolidBrush(colours[k]);
  }
  SetBkColor(context, colours[k]);
  SetTextColor(context, GetSysColor(COLOR_BTNTEXT));
  return brushes[k];
}

LRESULT CALLBACK frame_procedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* window = static_cast<Window*>(create->lpCreateParams);
    window->handle = handle;
    SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  }
  Window* window = window_of(handle);
  if (window == nullptr) {
    return DefWindowProcW(handle, message, wparam, lparam);
  }
  switch (message) {
    case WM_SIZE:
      return on_size(*window);
    case WM_COMMAND:
      return on_command(*window, wparam, lparam);
    case WM_NOTIFY:
      return on_notify(*reinterpret_cast<const NMHDR*>(lparam));
    case kTaskMessage: {
      const std::unique_ptr<std::function<void()>> task(
          reinterpret_cast<std::function<void()>*>(lparam));
      (*task)();
      return 0;
    }
    case WM_DROPFILES:
      return on_drop(*window, reinterpret_cast<HGLOBAL>(wparam));
    case WM_INITMENUPOPUP:
      for (const auto& [id, item] : window->menu_items) {
        if (item->checked) {
          // A radio item's dot is drawn by its MFT_RADIOCHECK type.
          CheckMenuItem(
              reinterpret_cast<HMENU>(wparam), static_cast<UINT>(id),
              static_cast<UINT>(MF_BYCOMMAND |
                                (item->checked(*window->frame) ? MF_CHECKED : MF_UNCHECKED)));
        }
      }
      return 0;
    case WM_CTLCOLORSTATIC:
      if (const auto strip = window->strips.find(reinterpret_cast<HWND>(lparam));
          strip != window->strips.end()) {
        return reinterpret_cast<LRESULT>(strip_brush(strip->second, reinterpret_cast<HDC>(wparam)));
      }
      break;
    case WM_SETCURSOR:
      if (window->busy) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_SETFOCUS:
      // The frame hands its focus on to the control that last had it, the
      // first editor to begin with; not while it waits and its controls
      // take no input.
      if (window->focus_target != nullptr && !window->waiting) {
        SetFocus(window->focus_target);
        return 0;
      }
      break;
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE && !window->waiting) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(handle, focus)) {
          window->focus_target = focus;
        }
      }
      break;
    case WM_CLOSE:
      // While the frame waits aside, the work must end before the window.
      if (window->waiting != nullptr) {
        window->waiting->ask_close();
        return 0;
      }
      if (!window->frame->may_close()) {
        return 0;
      }
      break;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(handle, message, wparam, lparam);
}

}  // namespace

LRESULT on_size(WinFrameManager::Window& window) {
  RECT client = {};
  GetClientRect(window.handle, &client);
  if (window.layout == nullptr) {
    return 0;
  }
  for (const auto& [sheet, box] :
       lay_out_gadgets(*window.layout, inside_margin(client.right, client.bottom))) {
    if (const auto found = window.controls.find(sheet); found != window.controls.end()) {
      MoveWindow(found->second, box.left, box.top, box.right - box.left, box.bottom - box.top,
                 TRUE);
      // A STATIC moved and widened keeps the bits it had, its text cut off
      // where its old ellipsis stood, until it is painted whole again.
      if (dynamic_cast<const StatusLine*>(sheet) != nullptr ||
          dynamic_cast<const MessageStrip*>(sheet) != nullptr) {
        InvalidateRect(found->second, nullptr, TRUE);
      }
    }
  }
  return 0;
}

void register_window_class() {
  static const bool registered = [] {
    WNDCLASSEXW window_class = {};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = frame_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window_class.lpszClassName = kWindowClass;
    window_class.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    return RegisterClassExW(&window_class) != 0;
  }();
  if (!registered) {
    throw std::runtime_error("could not register the window class: " +
                             base::system_reason(static_cast<int>(GetLastError())));
  }
}

}  // namespace quorlin::toolkit
