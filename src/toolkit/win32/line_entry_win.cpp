#include "toolkit/win32/line_entry_win.h"

#include <commctrl.h>

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/system_reason.h"
#include "toolkit/commands.h"
#include "toolkit/win32/controls_win.h"

namespace quorlin::toolkit {
namespace {

LRESULT CALLBACK line_entry_proc(HWND control, UINT message, WPARAM wparam, LPARAM lparam,
                                 UINT_PTR id, DWORD_PTR data) {
  auto& entry = *reinterpret_cast<LineEntry*>(data);
  const bool plain = GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0;
  switch (message) {
    case WM_NCDESTROY:
      RemoveWindowSubclass(control, line_entry_proc, id);
      break;
    case WM_GETDLGCODE:
      // Return and the arrows are the entry's own.
      return DefSubclassProc(control, message, wparam, lparam) | DLGC_WANTALLKEYS;
    case WM_CHAR:
      // Return types nothing (an EDIT would beep).
      if (wparam == L'\r' || wparam == L'\n') {
        return 0;
      }
      break;
    case WM_KEYDOWN:
      if (wparam == VK_RETURN && plain) {
        std::string line;
        try {
          line = eight_bit(window_text(control));
        } catch (const std::exception& error) {
          tell_frame_error(sheet_frame(entry), error.what());
          return 0;
        }
        // Emptied first: a line typed while the reply is awaited is the next.
        SetWindowTextW(control, L"");
        enter_line(entry, line);
        return 0;
      }
      if ((wparam == VK_UP || wparam == VK_DOWN) && plain && GetKeyState(VK_SHIFT) >= 0) {
        std::string line;
        try {
          line = eight_bit(window_text(control));
        } catch (const std::exception&) {
          line.clear();
        }
        if (const std::optional<std::string> shown = walk_line(entry, wparam == VK_UP, line)) {
          SetWindowTextW(control, wide(*shown).c_str());
          const auto end = static_cast<WPARAM>(shown->size());
          SendMessageW(control, EM_SETSEL, end, static_cast<LPARAM>(end));
        }
        return 0;
      }
      break;
    default:
      break;
  }
  return DefSubclassProc(control, message, wparam, lparam);
}

}  // namespace

HWND make_line_entry(HWND parent, int id, LineEntry& entry) {
  HWND control = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0, 0, 0, 0,
                                 parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleW(nullptr), nullptr);
  if (control == nullptr) {
    throw std::runtime_error("could not create a control of the window: " +
                             base::system_reason(static_cast<int>(GetLastError())));
  }
  SetWindowSubclass(control, line_entry_proc, 0, reinterpret_cast<DWORD_PTR>(&entry));
  return control;
}

}  // namespace quorlin::toolkit
