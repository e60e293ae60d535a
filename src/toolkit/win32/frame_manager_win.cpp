#include "toolkit/win32/frame_manager_win.h"

#include <richedit.h>
#include <shlobj.h>

#include <algorithm>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/system_reason.h"
#include "base/utf8_win.h"
#include "toolkit/commands.h"
#include "toolkit/text_codec.h"
#include "toolkit/win32/code_editor_win.h"
#include "toolkit/win32/controls_win.h"
#include "toolkit/win32/frame_geometry.h"
#include "toolkit/win32/question_win.h"

namespace quorlin::toolkit {
namespace {

using Window = WinFrameManager::Window;

constexpr const wchar_t* kWindowClass = L"QuorlinFrame";

Window* window_of(HWND handle) {
  return reinterpret_cast<Window*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
}

LRESULT on_size(Window& window) {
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
    }
  }
  return 0;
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
    case WM_DROPFILES:
      return on_drop(*window, reinterpret_cast<HGLOBAL>(wparam));
    case WM_INITMENUPOPUP:
      for (const auto& [id, item] : window->menu_items) {
        if (item->checked) {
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

WORD virtual_key(const Keystroke& keystroke) {
  switch (keystroke.key) {
    case Key::kEnter:
      return VK_RETURN;
    case Key::kEscape:
      return VK_ESCAPE;
    case Key::kUp:
      return VK_UP;
    case Key::kDown:
      return VK_DOWN;
    case Key::kLetter:
      return static_cast<WORD>(keystroke.letter);
    case Key::kNone:
      break;
  }
  return 0;
}

// The frame's menus, each item with a command id of its own, and a table of
// their keystrokes. VK_RETURN is both Enter keys.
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
      window.menu_items[id] = &item;
      if (const WORD key = virtual_key(item.keystroke)) {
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

// Whether a key going to the window is an item's keystroke, which chooses
// nothing while the frame waits and must not be typed either.
bool is_item_keystroke(const Window& window, const MSG& message) {
  if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) {
    return false;
  }
  const bool control = GetKeyState(VK_CONTROL) < 0;
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  for (const Menu& menu : window.frame->menu_bar()) {
    for (const MenuItem& item : menu.items) {
      const WORD key = virtual_key(item.keystroke);
      if (key != 0 && key == message.wParam && item.keystroke.control == control &&
          item.keystroke.shift == shift) {
        return true;
      }
    }
  }
  return false;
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

void dispatch(const std::map<const SimpleFrame*, std::unique_ptr<Window>>& windows, MSG& message) {
  if (!chose_by_keystroke(windows, message) && !hid_strips(windows, message)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace

WinFrameManager::WinFrameManager() = default;

WinFrameManager::~WinFrameManager() {
  for (auto& [frame, window] : windows_) {
    if (IsWindow(window->handle)) {
      DestroyWindow(window->handle);
    }
    window->old_keystrokes.push_back(window->keystrokes);
    for (HACCEL table : window->old_keystrokes) {
      if (table != nullptr) {
        DestroyAcceleratorTable(table);
      }
    }
  }
  if (font_ != nullptr) {
    DeleteObject(font_);
  }
}

void WinFrameManager::initialize(SimpleFrame& frame, const FrameOptions& options) {
  sizes_[&frame] =
      SIZE{options.width.value_or(CW_USEDEFAULT), options.height.value_or(CW_USEDEFAULT)};
}

void WinFrameManager::show(SimpleFrame& frame, Sheet* layout) {
  register_window_class();
  if (font_ == nullptr) {
    font_ = message_font();
  }
  auto window = std::make_unique<Window>();
  window->frame = &frame;
  const SIZE size = sizes_.count(&frame) != 0 ? sizes_[&frame] : SIZE{CW_USEDEFAULT, CW_USEDEFAULT};
  // Files dropped on it come as WM_DROPFILES.
  HWND handle = CreateWindowExW(WS_EX_ACCEPTFILES, kWindowClass, wide(frame.title()).c_str(),
                                WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, size.cx, size.cy,
                                nullptr, nullptr, GetModuleHandleW(nullptr), window.get());
  if (handle == nullptr) {
    throw std::runtime_error("could not create the window (is there a display?): " +
                             base::system_reason(static_cast<int>(GetLastError())));
  }
  Window& shown = *window;
  windows_[&frame] = std::move(window);
  make_menus(shown);
  if (layout != nullptr) {
    make_controls(shown, *layout, font_);
  }
  shown.layout = layout;
  for (const auto& [sheet, control] : shown.controls) {
    if (is_code_editor(control)) {
      set_code_editor_modified(control, unshown_modified_[sheet]);
    }
  }
  shown.focus_target = shown.first_editor;
  // Laid out before it is shown, so that nobody ever sees it unarranged.
  on_size(shown);
  ShowWindow(handle, SW_SHOWNORMAL);
  UpdateWindow(handle);
}

int WinFrameManager::run(SimpleFrame&) {
  MSG message = {};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    dispatch(windows_, message);
  }
  return static_cast<int>(message.wParam);
}

bool WinFrameManager::set_waiting(SimpleFrame& frame, Waiting* waiting) {
  const auto found = windows_.find(&frame);
  if (found == windows_.end() || !IsWindow(found->second->handle)) {
    return false;
  }
  Window& window = *found->second;
  if (waiting == nullptr) {
    window.waiting = nullptr;
    for (HWND control : window.disabled) {
      EnableWindow(control, TRUE);
    }
    window.disabled.clear();
    // The focus stays in the editor that was typed in meanwhile.
    if (window.focus_before != nullptr && GetFocus() == nullptr) {
      SetFocus(window.focus_before);
    }
    return true;
  }
  // The menus and buttons take no input, but the editors do, and keys
  // typed meanwhile go to an editor, which keeps them; the frame still
  // repaints, answers the system and can be closed.
  window.focus_before = GetFocus();
  if (window.focus_before == nullptr || !is_code_editor(window.focus_before) ||
      !IsChild(window.handle, window.focus_before)) {
    SetFocus(window.first_editor != nullptr ? window.first_editor : window.handle);
  }
  for (const auto& [sheet, control] : window.controls) {
    if (IsWindowEnabled(control) && !is_code_editor(control)) {
      EnableWindow(control, FALSE);
      window.disabled.push_back(control);
    }
  }
  window.waiting = waiting;
  return true;
}

void WinFrameManager::run_beside(SimpleFrame& frame, const std::function<void()>& work) {
  Window& window = *windows_.at(&frame);
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread worker([&] {
    work();
    SetEvent(done);
  });
  bool quit = false;
  int quit_code = 0;
  while (MsgWaitForMultipleObjectsEx(1, &done, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE) !=
         WAIT_OBJECT_0) {
    MSG message = {};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        quit = true;
        quit_code = static_cast<int>(message.wParam);
      } else if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE &&
                 (message.hwnd == window.handle || IsChild(window.handle, message.hwnd))) {
        if (window.waiting != nullptr) {
          window.waiting->escape();
        }
      } else if (!is_item_keystroke(window, message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
  }
  worker.join();
  CloseHandle(done);
  if (quit) {
    PostQuitMessage(quit_code);
  }
}

void WinFrameManager::set_caret(Sheet& editor, std::size_t offset) {
  if (HWND control = control_of(editor)) {
    set_code_caret(control, offset);
  }
}

void WinFrameManager::set_marks(Sheet& editor, MarkKind kind,
                                const std::vector<TextRange>& ranges) {
  if (HWND control = control_of(editor)) {
    set_code_marks(control, kind, ranges);
  }
}

void WinFrameManager::show_message(MessageStrip& strip, NoticeStyle style) {
  HWND control = control_of(strip);
  if (control == nullptr) {
    return;
  }
  Window& window = *windows_.at(strip.frame());
  window.strips[control] = style;
  SetWindowTextW(control, wide(with_crlf(strip.message())).c_str());
  ShowWindow(control, strip.message().empty() ? SW_HIDE : SW_SHOWNA);
  // The strip takes room, or gives it back; every control moved, and the
  // frame's background would cover one that painted before it.
  on_size(window);
  RedrawWindow(window.handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void WinFrameManager::show_status(StatusLine& line) {
  if (HWND control = control_of(line)) {
    SetWindowTextW(control, base::wide_of_utf8(line.status()).c_str());
  }
}

std::optional<std::string> WinFrameManager::ask_text(SimpleFrame& frame, const std::string& title,
                                                     const std::string& question,
                                                     const std::string& initial) {
  const auto found = windows_.find(&frame);
  return ask_line(found != windows_.end() ? found->second->handle : nullptr, title, question,
                  initial);
}

std::optional<std::string> WinFrameManager::ask_file(SimpleFrame& frame, FileQuestion question,
                                                     const std::string& suggested) {
  const auto found = windows_.find(&frame);
  return ask_file_name(found != windows_.end() ? found->second->handle : nullptr,
                       question == FileQuestion::kOpen, suggested);
}

Answer WinFrameManager::ask_yes_no(SimpleFrame& frame, const std::string& title,
                                   const std::string& question, bool with_cancel) {
  const auto found = windows_.find(&frame);
  const int answer =
      MessageBoxW(found != windows_.end() ? found->second->handle : notice_owner(),
                  base::wide_of_utf8(question).c_str(), base::wide_of_utf8(title).c_str(),
                  (with_cancel ? MB_YESNOCANCEL : MB_YESNO) | MB_ICONWARNING);
  return answer == IDYES                  ? Answer::kYes
         : answer == IDNO || !with_cancel ? Answer::kNo
                                          : Answer::kCancel;
}

void WinFrameManager::renew_menus(SimpleFrame& frame) {
  const auto found = windows_.find(&frame);
  if (found != windows_.end() && IsWindow(found->second->handle)) {
    make_menus(*found->second);
    DrawMenuBar(found->second->handle);
  }
}

void WinFrameManager::close(SimpleFrame& frame) {
  const auto found = windows_.find(&frame);
  if (found != windows_.end() && IsWindow(found->second->handle)) {
    PostMessageW(found->second->handle, WM_CLOSE, 0, 0);
  }
}

void WinFrameManager::set_cursor(SimpleFrame& frame, Cursor cursor) {
  const auto found = windows_.find(&frame);
  if (found == windows_.end()) {
    return;
  }
  found->second->busy = cursor == Cursor::kBusy;
  // The exchange holds the message loop, so no WM_SETCURSOR comes while it
  // runs: show the pointer now.
  SetCursor(LoadCursorW(nullptr, cursor == Cursor::kBusy ? IDC_WAIT : IDC_ARROW));
}

// The active window if it is a frame of ours, else the first frame shown.
HWND WinFrameManager::notice_owner() const {
  HWND active = GetActiveWindow();
  for (const auto& [frame, window] : windows_) {
    if (window->handle == active && IsWindow(active)) {
      return active;
    }
  }
  for (const auto& [frame, window] : windows_) {
    if (IsWindow(window->handle)) {
      return window->handle;
    }
  }
  return nullptr;
}

// Owned by the frame, the notice holds it (modal) until it is dismissed.
void WinFrameManager::notify(const std::string& message, const std::string& title,
                             NoticeStyle style) {
  static constexpr UINT kIcons[] = {MB_ICONINFORMATION, MB_ICONWARNING, MB_ICONERROR};
  MessageBoxW(notice_owner(), wide(message).c_str(), wide(title).c_str(),
              MB_OK | kIcons[static_cast<int>(style)]);
}

}  // namespace quorlin::toolkit
