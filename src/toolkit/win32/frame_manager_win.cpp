#include "toolkit/win32/frame_manager_win.h"

#include <commctrl.h>
#include <richedit.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/system_reason.h"
#include "base/utf8_win.h"
#include "toolkit/commands.h"
#include "toolkit/text_codec.h"
#include "toolkit/win32/code_editor_win.h"
#include "toolkit/win32/controls_win.h"
#include "toolkit/win32/frame_window_win.h"
#include "toolkit/win32/menu_keys_win.h"
#include "toolkit/win32/question_win.h"

namespace quorlin::toolkit {
namespace {

using Window = WinFrameManager::Window;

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
  if (options.shape) {
    shapes_[&frame] = *options.shape;
  }
}

void WinFrameManager::show(SimpleFrame& frame, Sheet* layout) {
  register_window_class();
  if (font_ == nullptr) {
    font_ = message_font();
  }
  auto window = std::make_unique<Window>();
  window->frame = &frame;
  SIZE size = sizes_.count(&frame) != 0 ? sizes_[&frame] : SIZE{CW_USEDEFAULT, CW_USEDEFAULT};
  POINT corner = {CW_USEDEFAULT, CW_USEDEFAULT};
  const auto shape = shapes_.find(&frame);
  if (shape != shapes_.end()) {
    size = SIZE{std::max(shape->second.width, 100), std::max(shape->second.height, 80)};
    // Only where a screen still shows it: a screen may have gone since.
    const RECT place = {shape->second.left, shape->second.top, shape->second.left + size.cx,
                        shape->second.top + size.cy};
    if (MonitorFromRect(&place, MONITOR_DEFAULTTONULL) != nullptr) {
      corner = POINT{place.left, place.top};
    }
  }
  // Files dropped on it come as WM_DROPFILES.
  HWND handle = CreateWindowExW(WS_EX_ACCEPTFILES, kWindowClass, wide(frame.title()).c_str(),
                                WS_OVERLAPPEDWINDOW, corner.x, corner.y, size.cx, size.cy, nullptr,
                                nullptr, GetModuleHandleW(nullptr), window.get());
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
      set_code_editor_modified(control, unshown_modified(*sheet));
    }
  }
  shown.focus_target = shown.first_editor;
  // Laid out before it is shown, so that nobody ever sees it unarranged.
  on_size(shown);
  ShowWindow(handle,
             shape != shapes_.end() && shape->second.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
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
  // What the work posted runs before the wait ends, never after what the
  // frame does next.
  MSG posted = {};
  while (PeekMessageW(&posted, window.handle, kTaskMessage, kTaskMessage, PM_REMOVE)) {
    DispatchMessageW(&posted);
  }
  if (quit) {
    PostQuitMessage(quit_code);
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
  const bool shown = !strip.message().empty();
  // Its own flag, not whether its window is on the screen.
  if (((GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0) == shown) {
    return;
  }
  // A caret that was in view (an error's line) stays in view when the
  // strip takes room from its editor.
  std::vector<HWND> in_view;
  for (const auto& [sheet, editor] : window.controls) {
    if (is_code_editor(editor) && caret_in_view(editor)) {
      in_view.push_back(editor);
    }
  }
  ShowWindow(control, shown ? SW_SHOWNA : SW_HIDE);
  // The strip takes room, or gives it back; every control moved, and the
  // frame's background would cover one that painted before it.
  on_size(window);
  for (HWND editor : in_view) {
    SendMessageW(editor, EM_SCROLLCARET, 0, 0);
  }
  RedrawWindow(window.handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void WinFrameManager::show_status(StatusLine& line) {
  if (HWND control = control_of(line)) {
    SetWindowTextW(control, base::wide_of_utf8(line.status()).c_str());
    // Shown now: what comes next ("loading ...") may hold the loop a while.
    UpdateWindow(control);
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

Answer WinFrameManager::ask_save(SimpleFrame& frame, const std::string& title,
                                 const std::string& question) {
  const auto found = windows_.find(&frame);
  HWND owner = found != windows_.end() ? found->second->handle : notice_owner();
  const std::wstring heading = base::wide_of_utf8(title);
  const std::wstring text = base::wide_of_utf8(question);
  const TASKDIALOG_BUTTON buttons[] = {{IDYES, L"&Save"}, {IDNO, L"Do&n't Save"}};
  TASKDIALOGCONFIG config = {};
  config.cbSize = sizeof config;
  config.hwndParent = owner;
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.dwCommonButtons = TDCBF_CANCEL_BUTTON;
  config.pszWindowTitle = heading.c_str();
  config.pszMainIcon = TD_WARNING_ICON;
  config.pszContent = text.c_str();
  config.cButtons = 2;
  config.pButtons = buttons;
  config.nDefaultButton = IDYES;
  int pressed = IDCANCEL;
  if (FAILED(TaskDialogIndirect(&config, &pressed, nullptr, nullptr))) {
    // Without the common controls' task dialog, the system's question.
    pressed = MessageBoxW(owner, text.c_str(), heading.c_str(), MB_YESNOCANCEL | MB_ICONWARNING);
  }
  return pressed == IDYES ? Answer::kYes : pressed == IDNO ? Answer::kNo : Answer::kCancel;
}

void WinFrameManager::show_panel(Panel& panel) {
  if (panel.frame() == nullptr) {
    return;
  }
  const auto found = windows_.find(panel.frame());
  if (found == windows_.end() || !IsWindow(found->second->handle)) {
    return;
  }
  Window& window = *found->second;
  show_panel_controls(window, panel);
  on_size(window);
  RedrawWindow(window.handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  if (panel.shown()) {
    // Its first entry is where the user types next.
    for (const auto& child : panel.children()) {
      if (dynamic_cast<LineEntry*>(child.get()) != nullptr) {
        SetFocus(window.controls.at(child.get()));
        break;
      }
    }
  }
}

void WinFrameManager::post(SimpleFrame& frame, std::function<void()> task) {
  const auto found = windows_.find(&frame);
  if (found == windows_.end() || !IsWindow(found->second->handle)) {
    task();
    return;
  }
  auto* posted = new std::function<void()>(std::move(task));
  if (!PostMessageW(found->second->handle, kTaskMessage, 0, reinterpret_cast<LPARAM>(posted))) {
    delete posted;
  }
}

void WinFrameManager::set_clipboard(const std::string& text) {
  const std::wstring native = base::wide_of_utf8(with_crlf(text));
  if (!OpenClipboard(notice_owner())) {
    throw std::runtime_error("could not open the clipboard, which another program may hold: " +
                             base::system_reason(static_cast<int>(GetLastError())) + "; try again");
  }
  EmptyClipboard();
  const SIZE_T bytes = (native.size() + 1) * sizeof(wchar_t);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
  bool put = false;
  if (block != nullptr) {
    if (void* into = GlobalLock(block)) {
      std::memcpy(into, native.c_str(), bytes);
      GlobalUnlock(block);
      put = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
    }
    if (!put) {
      GlobalFree(block);
    }
  }
  CloseClipboard();
  if (!put) {
    throw std::runtime_error("could not put the text on the clipboard; try again");
  }
}

std::optional<WindowShape> WinFrameManager::window_shape(SimpleFrame& frame) {
  const auto found = windows_.find(&frame);
  if (found == windows_.end() || !IsWindow(found->second->handle)) {
    return std::nullopt;
  }
  WINDOWPLACEMENT place = {};
  place.length = sizeof place;
  if (!GetWindowPlacement(found->second->handle, &place)) {
    return std::nullopt;
  }
  const RECT& normal = place.rcNormalPosition;
  return WindowShape{static_cast<int>(normal.left), static_cast<int>(normal.top),
                     static_cast<int>(normal.right - normal.left),
                     static_cast<int>(normal.bottom - normal.top),
                     place.showCmd == SW_SHOWMAXIMIZED || IsZoomed(found->second->handle) != FALSE};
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
