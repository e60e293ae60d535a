#include "toolkit/frame_manager_win.h"

#include <richedit.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "toolkit/commands.h"
#include "toolkit/text_codec.h"

namespace quorlin::toolkit {
namespace {

constexpr const wchar_t* kWindowClass = L"QuorlinFrame";
constexpr int kMargin = 8;
constexpr int kSpacing = 6;
constexpr int kButtonHeight = 28;
constexpr int kFirstControlId = 100;

// Code n is the character U+00nn.
std::wstring wide(std::string_view text) {
  std::wstring native(text.size(), L'\0');
  std::transform(text.begin(), text.end(), native.begin(),
                 [](char c) { return static_cast<wchar_t>(static_cast<unsigned char>(c)); });
  return native;
}

std::string eight_bit(const std::wstring& text) {
  return to_eight_bit(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

// The controls break lines with CR LF (the EDIT) or CR (the rich edit); the
// program's text breaks them with LF.
std::string with_line_feeds(std::string text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '\r') {
      result += '\n';
      if (k + 1 < text.size() && text[k + 1] == '\n') {
        ++k;
      }
    } else {
      result += text[k];
    }
  }
  return result;
}

std::wstring with_crlf(const std::wstring& text) {
  std::wstring result;
  result.reserve(text.size() + text.size() / 16);
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] == L'\n' && (k == 0 || text[k - 1] != L'\r')) {
      result += L'\r';
    }
    result += text[k];
  }
  return result;
}

std::wstring window_text(HWND control) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

struct StreamSource {
  const wchar_t* text;
  std::size_t bytes_left;
};

DWORD CALLBACK stream_in(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* given) {
  auto* source = reinterpret_cast<StreamSource*>(cookie);
  const std::size_t count = std::min(source->bytes_left, static_cast<std::size_t>(wanted));
  std::memcpy(buffer, source->text, count);
  source->text += count / sizeof(wchar_t);
  source->bytes_left -= count;
  *given = static_cast<LONG>(count);
  return 0;
}

// Word wrap costs the rich edit most on long lines, and on many lines: a
// 1 MiB text of 80-character lines takes it seconds to wrap, and none to
// show unwrapped.
constexpr std::size_t kLargestWrapped = 64 * 1024;
// Emptying a rich edit costs it more with every line it holds (seconds for
// ten thousand), far more than a new control does.
constexpr LRESULT kMostLinesToEmpty = 1000;

// Streamed in as plain UTF-16 text, so a reply that starts with {\rtf is
// shown as the characters it is, never read as RTF. Nothing is drawn until
// the whole text is in.
void stream_plain_text(HWND control, std::string_view text) {
  const std::wstring native = wide(text);
  const bool wrap = !has_long_line(text) && text.size() <= kLargestWrapped;
  SendMessageW(control, EM_SETTARGETDEVICE, 0, wrap ? 0 : 1);
  SendMessageW(control, WM_SETREDRAW, FALSE, 0);
  StreamSource source{native.data(), native.size() * sizeof(wchar_t)};
  EDITSTREAM stream = {};
  stream.dwCookie = reinterpret_cast<DWORD_PTR>(&source);
  stream.pfnCallback = stream_in;
  SendMessageW(control, EM_STREAMIN, SF_TEXT | SF_UNICODE, reinterpret_cast<LPARAM>(&stream));
  SendMessageW(control, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(control, nullptr, TRUE);
}

std::string system_text(DWORD code) {
  wchar_t* text = nullptr;
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason;
  for (const wchar_t* c = text; c != nullptr && *c != 0; ++c) {
    reason += *c < 0x80 ? static_cast<char>(*c) : '?';
  }
  LocalFree(text);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) {
    reason.pop_back();
  }
  return reason.empty() ? "system error " + std::to_string(code) : reason;
}

bool is_button_row(const Sheet& sheet) {
  if (dynamic_cast<const PushButton*>(&sheet) != nullptr) {
    return true;
  }
  const auto* row = dynamic_cast<const RowLayout*>(&sheet);
  if (row == nullptr) {
    return false;
  }
  for (const auto& child : row->children()) {
    if (!is_button_row(*child)) {
      return false;
    }
  }
  return true;
}

}  // namespace

struct WinFrameManager::Window {
  SimpleFrame* frame = nullptr;
  Sheet* layout = nullptr;
  HWND handle = nullptr;
  bool busy = false;
  std::map<const Sheet*, HWND> controls;
  std::map<int, PushButton*> buttons;
  int next_id = kFirstControlId;
  HWND first_editor = nullptr;
  HWND focus_target = nullptr;  // where the frame's focus goes when it gets it
  // While the frame waits aside: whom a close concerns, and whether one came.
  std::function<void()> on_close;
  bool close_asked = false;
};

namespace {

using Window = WinFrameManager::Window;

void place(Window& window, Sheet& sheet, RECT area);

void place_children(Window& window, const Layout& layout, RECT area, bool across) {
  const auto& children = layout.children();
  if (children.empty()) {
    return;
  }
  const int count = static_cast<int>(children.size());
  const int length =
      (across ? area.right - area.left : area.bottom - area.top) - kSpacing * (count - 1);
  int fixed = 0;
  int stretching = 0;
  for (const auto& child : children) {
    if (!across && is_button_row(*child)) {
      fixed += kButtonHeight;
    } else {
      ++stretching;
    }
  }
  const int share = stretching > 0 ? std::max(0, (length - fixed) / stretching) : 0;
  int at = across ? area.left : area.top;
  for (const auto& child : children) {
    const int size = !across && is_button_row(*child) ? kButtonHeight : share;
    RECT part = area;
    if (across) {
      part.left = at;
      part.right = at + size;
    } else {
      part.top = at;
      part.bottom = at + size;
    }
    place(window, *child, part);
    at += size + kSpacing;
  }
}

void place(Window& window, Sheet& sheet, RECT area) {
  if (auto* row = dynamic_cast<RowLayout*>(&sheet)) {
    place_children(window, *row, area, true);
  } else if (auto* column = dynamic_cast<ColumnLayout*>(&sheet)) {
    place_children(window, *column, area, false);
  } else if (const auto found = window.controls.find(&sheet); found != window.controls.end()) {
    MoveWindow(found->second, area.left, area.top, area.right - area.left, area.bottom - area.top,
               TRUE);
  }
}

// Null until WM_NCCREATE has stored the record, since Windows sends some messages before that one;
// callers must check.
Window* window_of(HWND handle) {
  return reinterpret_cast<Window*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
}

LRESULT on_size(Window& window) {
  RECT client = {};
  GetClientRect(window.handle, &client);
  if (window.layout != nullptr) {
    place(window, *window.layout,
          RECT{kMargin, kMargin, client.right - kMargin, client.bottom - kMargin});
  }
  return 0;
}

LRESULT on_command(Window& window, WPARAM wparam) {
  const auto found = window.buttons.find(LOWORD(wparam));
  if (HIWORD(wparam) == BN_CLICKED && found != window.buttons.end()) {
    activate(*found->second);
  }
  return 0;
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
      return on_command(*window, wparam);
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
      if (window->focus_target != nullptr && !window->on_close) {
        SetFocus(window->focus_target);
        return 0;
      }
      break;
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE && !window->on_close) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(handle, focus)) {
          window->focus_target = focus;
        }
      }
      break;
    case WM_CLOSE:
      // While the frame waits aside, the work must end before the window.
      if (window->on_close) {
        if (!window->close_asked) {
          window->close_asked = true;
          window->on_close();
        }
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
    throw std::runtime_error("could not register the window class: " + system_text(GetLastError()));
  }
}

HWND create_child(Window& window, const wchar_t* control_class, const wchar_t* text, DWORD style,
                  int id) {
  HWND control = CreateWindowExW(0, control_class, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                                 window.handle, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleW(nullptr), nullptr);
  if (control == nullptr) {
    throw std::runtime_error("could not create a control of the window: " +
                             system_text(GetLastError()));
  }
  return control;
}

HWND make_rich_edit(Window& window, int id) {
  HWND control = create_child(
      window, MSFTEDIT_CLASS, L"",
      WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_NOHIDESEL, id);
  SendMessageW(control, EM_SETTEXTMODE, TM_PLAINTEXT, 0);
  SendMessageW(control, EM_EXLIMITTEXT, 0, kTextLimit);
  // Each reply replaces the last; there is nothing to undo.
  SendMessageW(control, EM_SETUNDOLIMIT, 0, 0);
  return control;
}

// An empty rich edit in the place of `old`, which it destroys: the same
// place in the tab order, size, font, state and focus.
HWND renew_rich_edit(Window& window, HWND old) {
  HWND fresh = make_rich_edit(window, GetDlgCtrlID(old));
  RECT area = {};
  GetWindowRect(old, &area);
  MapWindowPoints(HWND_DESKTOP, window.handle, reinterpret_cast<POINT*>(&area), 2);
  SetWindowPos(fresh, old, area.left, area.top, area.right - area.left, area.bottom - area.top,
               SWP_NOACTIVATE);
  SendMessageW(fresh, WM_SETFONT, static_cast<WPARAM>(SendMessageW(old, WM_GETFONT, 0, 0)), FALSE);
  EnableWindow(fresh, IsWindowEnabled(old));
  const bool focused = GetFocus() == old;
  for (auto& [sheet, control] : window.controls) {
    control = control == old ? fresh : control;
  }
  window.focus_target = window.focus_target == old ? fresh : window.focus_target;
  DestroyWindow(old);
  if (focused) {
    SetFocus(fresh);
  }
  return fresh;
}

HWND make_control(Window& window, Sheet& sheet) {
  const int id = window.next_id++;
  if (auto* button = dynamic_cast<PushButton*>(&sheet)) {
    window.buttons[id] = button;
    return create_child(window, L"BUTTON", wide(button->label()).c_str(),
                        WS_TABSTOP | BS_PUSHBUTTON, id);
  }
  if (auto* rich = dynamic_cast<RichTextEditor*>(&sheet)) {
    HWND control = make_rich_edit(window, id);
    stream_plain_text(control, rich->stored_text());
    return control;
  }
  if (auto* plain = dynamic_cast<TextEditor*>(&sheet)) {
    HWND control = create_child(window, L"EDIT", L"",
                                WS_TABSTOP | WS_BORDER | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE |
                                    ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN | ES_NOHIDESEL,
                                id);
    SendMessageW(control, EM_SETLIMITTEXT, static_cast<WPARAM>(kTextLimit), 0);
    SetWindowTextW(control, with_crlf(wide(plain->stored_text())).c_str());
    window.first_editor = window.first_editor != nullptr ? window.first_editor : control;
    return control;
  }
  throw TypeError(std::string("the Windows back end cannot show a ") + sheet.kind());
}

void make_controls(Window& window, Sheet& sheet, HFONT font) {
  if (const auto* layout = dynamic_cast<const Layout*>(&sheet)) {
    for (const auto& child : layout->children()) {
      make_controls(window, *child, font);
    }
    return;
  }
  HWND control = make_control(window, sheet);
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  window.controls[&sheet] = control;
}

HFONT message_font() {
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    return CreateFontIndirectW(&metrics.lfMessageFont);
  }
  return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Ctrl+Enter presses the first button of the window it is typed in, as a
// click would: not while the button takes no input.
bool pressed_first_button(const std::map<const SimpleFrame*, std::unique_ptr<Window>>& windows,
                          const MSG& message) {
  if (message.message != WM_KEYDOWN || message.wParam != VK_RETURN ||
      GetKeyState(VK_CONTROL) >= 0) {
    return false;
  }
  for (const auto& [frame, window] : windows) {
    if (window->buttons.empty() ||
        (message.hwnd != window->handle && !IsChild(window->handle, message.hwnd))) {
      continue;
    }
    const auto& [id, button] = *window->buttons.begin();
    if (IsWindowEnabled(GetDlgItem(window->handle, id))) {
      activate(*button);
    }
    return true;
  }
  return false;
}

void dispatch(const std::map<const SimpleFrame*, std::unique_ptr<Window>>& windows,
              const MSG& message) {
  if (!pressed_first_button(windows, message)) {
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
  }
  if (font_ != nullptr) {
    DeleteObject(font_);
  }
}

// Nothing to do yet: native controls are made in show, when their parent window exists.
void WinFrameManager::made(Sheet&) {}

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
  HWND handle = CreateWindowExW(0, kWindowClass, wide(frame.title()).c_str(), WS_OVERLAPPEDWINDOW,
                                CW_USEDEFAULT, CW_USEDEFAULT, size.cx, size.cy, nullptr, nullptr,
                                GetModuleHandleW(nullptr), window.get());
  if (handle == nullptr) {
    throw std::runtime_error("could not create the window (is there a display?): " +
                             system_text(GetLastError()));
  }
  Window& shown = *window;
  windows_[&frame] = std::move(window);
  if (layout != nullptr) {
    make_controls(shown, *layout, font_);
  }
  shown.layout = layout;
  shown.focus_target = shown.first_editor;
  // Laid out before it is shown, so that nobody ever sees it unarranged.
  on_size(shown);
  ShowWindow(handle, SW_SHOWNORMAL);
  UpdateWindow(handle);
}

int WinFrameManager::run(SimpleFrame&) {
  MSG message = {};
  // GetMessageW gives 0 for WM_QUIT and -1 for an error, and either ends the loop. It serves every
  // window of the thread, which is why the frame is not used.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    dispatch(windows_, message);
  }
  return static_cast<int>(message.wParam);
}

void WinFrameManager::wait_aside(SimpleFrame& frame, const std::function<void()>& work,
                                 const std::function<void()>& on_close) {
  const auto found = windows_.find(&frame);
  if (found == windows_.end() || !IsWindow(found->second->handle)) {
    work();
    return;
  }
  Window& window = *found->second;
  // The controls take no input and keys typed meanwhile go to the frame,
  // which drops them; the frame still repaints, answers the system and can
  // be closed.
  HWND focus = GetFocus();
  SetFocus(window.handle);
  std::vector<HWND> disabled;
  for (const auto& [sheet, control] : window.controls) {
    if (IsWindowEnabled(control)) {
      EnableWindow(control, FALSE);
      disabled.push_back(control);
    }
  }
  window.on_close = on_close;
  window.close_asked = false;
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
      } else if (message.message != WM_KEYDOWN && message.message != WM_KEYUP &&
                 message.message != WM_CHAR && message.message != WM_DEADCHAR) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
  }
  worker.join();
  CloseHandle(done);
  window.on_close = nullptr;
  for (HWND control : disabled) {
    EnableWindow(control, TRUE);
  }
  SetFocus(focus);
  if (quit) {
    PostQuitMessage(quit_code);
  }
  if (window.close_asked) {
    DestroyWindow(window.handle);
  }
}

HWND WinFrameManager::control_of(const Sheet& sheet) const {
  if (sheet.frame() == nullptr) {
    return nullptr;
  }
  const auto window = windows_.find(sheet.frame());
  if (window == windows_.end()) {
    return nullptr;
  }
  const auto control = window->second->controls.find(&sheet);
  return control == window->second->controls.end() ? nullptr : control->second;
}

std::string WinFrameManager::text(Sheet& gadget) {
  HWND control = control_of(gadget);
  if (control == nullptr) {
    return dynamic_cast<TextGadget&>(gadget).stored_text();
  }
  return with_line_feeds(eight_bit(window_text(control)));
}

void WinFrameManager::set_text(Sheet& gadget, std::string_view text) {
  HWND control = control_of(gadget);
  if (control == nullptr) {
    dynamic_cast<TextGadget&>(gadget).stored_text() = std::string(text);
  } else if (dynamic_cast<RichTextEditor*>(&gadget) != nullptr) {
    Window& window = *windows_.at(gadget.frame());
    if (SendMessageW(control, EM_GETLINECOUNT, 0, 0) > kMostLinesToEmpty) {
      control = renew_rich_edit(window, control);
    }
    stream_plain_text(control, text);
  } else {
    SetWindowTextW(control, with_crlf(wide(text)).c_str());
  }
}

void WinFrameManager::set_cursor(SimpleFrame& frame, Cursor cursor) {
  const auto found = windows_.find(&frame);
  if (found == windows_.end()) {
    return;
  }
  // The flag makes WM_SETCURSOR keep the wait pointer whenever messages are handled while the
  // frame is busy.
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
  // With no frame left the message box has no owner and stands alone.
  return nullptr;
}

// Owned by the frame, the notice holds it (modal) until it is dismissed.
void WinFrameManager::notify(const std::string& message, const std::string& title,
                             NoticeStyle style) {
  // Indexed by the style's value, so the order must follow the enum: information, warning, error.
  static constexpr UINT kIcons[] = {MB_ICONINFORMATION, MB_ICONWARNING, MB_ICONERROR};
  MessageBoxW(notice_owner(), wide(message).c_str(), wide(title).c_str(),
              MB_OK | kIcons[static_cast<int>(style)]);
}

}  // namespace quorlin::toolkit
