#include "toolkit/win32/controls_win.h"

#include <commctrl.h>
#include <richedit.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <utility>

#include "base/system_reason.h"
#include "base/utf8_win.h"
#include "toolkit/text_codec.h"
#include "toolkit/win32/code_editor_win.h"
#include "toolkit/win32/line_entry_win.h"

namespace quorlin::toolkit {

using Window = WinFrameManager::Window;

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

std::wstring window_text(HWND control) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

namespace {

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

}  // namespace

// Streamed in as plain UTF-16 text, so a reply that starts with {\rtf is
// shown as the characters it is.
void stream_plain_text(HWND control, std::string_view text) {
  const std::wstring native = wide(text);
  const bool wrap = !has_long_line(text) && text.size() <= kLargestWrapped;
  // Wrap is turned off before a text too long for it comes, and on only
  // once a short one is in: either way the control never wraps a long
  // text, even the one it is about to drop.
  if (!wrap) {
    SendMessageW(control, EM_SETTARGETDEVICE, 0, 1);
  }
  SendMessageW(control, WM_SETREDRAW, FALSE, 0);
  StreamSource source{native.data(), native.size() * sizeof(wchar_t)};
  EDITSTREAM stream = {};
  stream.dwCookie = reinterpret_cast<DWORD_PTR>(&source);
  stream.pfnCallback = stream_in;
  SendMessageW(control, EM_STREAMIN, SF_TEXT | SF_UNICODE, reinterpret_cast<LPARAM>(&stream));
  if (wrap) {
    SendMessageW(control, EM_SETTARGETDEVICE, 0, 0);
  }
  SendMessageW(control, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(control, nullptr, TRUE);
}

namespace {

HWND create_child(Window& window, const wchar_t* control_class, const wchar_t* text, DWORD style,
                  int id, DWORD ex_style = 0) {
  HWND control = CreateWindowExW(
      ex_style, control_class, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, window.handle,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  if (control == nullptr) {
    throw std::runtime_error("could not create a control of the window: " +
                             base::system_reason(static_cast<int>(GetLastError())));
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

}  // namespace

namespace {

HWND put_in_place(Window& window, HWND old, HWND fresh) {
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
  window.first_editor = window.first_editor == old ? fresh : window.first_editor;
  DestroyWindow(old);
  if (focused) {
    SetFocus(fresh);
  }
  return fresh;
}

}  // namespace

HWND renew_rich_edit(Window& window, HWND old) {
  return put_in_place(window, old, make_rich_edit(window, GetDlgCtrlID(old)));
}

HWND renew_code_editor(Window& window, HWND old, TextEditor& sheet, std::string_view text) {
  sheet.stored_text() = std::string(text);
  return put_in_place(window, old, make_code_editor(window.handle, GetDlgCtrlID(old), sheet));
}

namespace {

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
  if (auto* editor = dynamic_cast<TextEditor*>(&sheet)) {
    HWND control = make_code_editor(window.handle, id, *editor);
    window.first_editor = window.first_editor != nullptr ? window.first_editor : control;
    return control;
  }
  if (auto* entry = dynamic_cast<LineEntry*>(&sheet)) {
    return make_line_entry(window.handle, id, *entry);
  }
  if (auto* status = dynamic_cast<StatusLine*>(&sheet)) {
    return create_child(window, L"STATIC", base::wide_of_utf8(status->status()).c_str(),
                        SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, id);
  }
  if (auto* strip = dynamic_cast<MessageStrip*>(&sheet)) {
    // A message given before the window was made shows with it.
    HWND control = create_child(window, L"STATIC", wide(with_crlf(strip->message())).c_str(),
                                SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, id, WS_EX_STATICEDGE);
    ShowWindow(control, strip->message().empty() ? SW_HIDE : SW_SHOWNA);
    window.strips[control] = NoticeStyle::kInformation;
    return control;
  }
  throw TypeError(std::string("the Windows back end cannot show a ") + sheet.kind());
}

}  // namespace

void make_controls(Window& window, Sheet& sheet, HFONT font) {
  if (const auto* layout = dynamic_cast<const Layout*>(&sheet)) {
    for (const auto& child : layout->children()) {
      make_controls(window, *child, font);
    }
    if (auto* panel = dynamic_cast<Panel*>(&sheet); panel != nullptr && !panel->shown()) {
      show_panel_controls(window, *panel);
    }
    return;
  }
  HWND control = make_control(window, sheet);
  // Code lines up in columns; a console's line is code too.
  const bool code =
      dynamic_cast<TextEditor*>(&sheet) != nullptr || dynamic_cast<LineEntry*>(&sheet) != nullptr;
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(code ? code_font() : font), FALSE);
  window.controls[&sheet] = control;
}

void show_panel_controls(Window& window, const Sheet& sheet) {
  const auto* panel = dynamic_cast<const Panel*>(&sheet);
  const bool shown = panel == nullptr || panel->shown();
  std::vector<const Sheet*> gadgets;
  const std::function<void(const Sheet&)> gather = [&](const Sheet& under) {
    if (const auto* layout = dynamic_cast<const Layout*>(&under)) {
      for (const auto& child : layout->children()) {
        gather(*child);
      }
    } else {
      gadgets.push_back(&under);
    }
  };
  gather(sheet);
  for (const Sheet* gadget : gadgets) {
    if (const auto found = window.controls.find(gadget); found != window.controls.end()) {
      ShowWindow(found->second, shown ? SW_SHOWNA : SW_HIDE);
    }
  }
}

HFONT code_font() {
  static const HFONT font = [] {
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    LOGFONTW look = {};
    look.lfHeight = -13;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
      look.lfHeight = metrics.lfMessageFont.lfHeight;
    }
    look.lfWeight = FW_NORMAL;
    look.lfCharSet = DEFAULT_CHARSET;
    look.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    // Consolas where Windows has it; the system finds a fixed font else.
    wcscpy_s(look.lfFaceName, L"Consolas");
    HFONT made = CreateFontIndirectW(&look);
    return made != nullptr ? made : static_cast<HFONT>(GetStockObject(ANSI_FIXED_FONT));
  }();
  return font;
}

HFONT message_font() {
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    return CreateFontIndirectW(&metrics.lfMessageFont);
  }
  return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

}  // namespace quorlin::toolkit
