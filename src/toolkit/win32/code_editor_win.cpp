#include "toolkit/win32/code_editor_win.h"

#include <commctrl.h>
#include <richedit.h>
#include <richole.h>
#include <tom.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "base/system_reason.h"
#include "toolkit/line_looks.h"
#include "toolkit/line_table.h"
#include "toolkit/text_codec.h"
#include "toolkit/text_looks.h"
#include "toolkit/win32/controls_win.h"
#include "toolkit/win32/frame_manager_win.h"

#include "toolkit/win32/code_colouring_win.h"
#include "toolkit/win32/code_editor_state_win.h"
#include "toolkit/win32/code_gutter_win.h"

namespace quorlin::toolkit {
namespace {

using namespace win32;

void paste_plain_text(HWND control) {
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(control)) {
    return;
  }
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* text = static_cast<const wchar_t*>(GlobalLock(data))) {
      const std::wstring copy(text);
      GlobalUnlock(data);
      CloseClipboard();
      SendMessageW(control, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(copy.c_str()));
      return;
    }
  }
  CloseClipboard();
}

// The messages after which the text may differ; where it changed is told
// from the selection before them. (Each query walks the text in Wine's rich
// edit, so not before every message.)
bool may_change_text(UINT message, WPARAM key) {
  switch (message) {
    case WM_KEYDOWN:
      // A key that types comes again as WM_CHAR; these edit on their own.
      return key == VK_BACK || key == VK_DELETE || key == VK_RETURN || key == VK_TAB ||
             key == VK_INSERT || GetKeyState(VK_CONTROL) < 0;
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSCHAR:
    case WM_UNICHAR:
    case WM_IME_CHAR:
    case WM_IME_COMPOSITION:
    case WM_PASTE:
    case WM_CUT:
    case WM_CLEAR:
    case WM_UNDO:
    case EM_UNDO:
    case EM_REDO:
    case EM_REPLACESEL:
    case EM_PASTESPECIAL:
    case WM_IME_ENDCOMPOSITION:
    case WM_SETTEXT:
    case EM_SETTEXTEX:
    case EM_STREAMIN:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      return true;
    default:
      return false;
  }
}

bool is_paste_key(UINT message, WPARAM key) {
  const bool control = GetKeyState(VK_CONTROL) < 0;
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  return message == WM_KEYDOWN && GetKeyState(VK_MENU) >= 0 &&
         ((control && key == 'V') || (shift && !control && key == VK_INSERT));
}

LRESULT CALLBACK code_editor_proc(HWND control, UINT message, WPARAM wparam, LPARAM lparam,
                                  UINT_PTR id, DWORD_PTR data) {
  auto* editor = reinterpret_cast<CodeEditor*>(data);
  if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(control, code_editor_proc, id);
    RemovePropW(control, kEditorProperty);
    for (ITextFont* font : editor->fonts) {
      if (font != nullptr) {
        font->Release();
      }
    }
    for (ITextFont* font : editor->backs) {
      if (font != nullptr) {
        font->Release();
      }
    }
    if (editor->range != nullptr) {
      editor->range->Release();
    }
    if (editor->document != nullptr) {
      editor->document->Release();
    }
    delete editor;
    return DefSubclassProc(control, message, wparam, lparam);
  }
  // A paste arrives as plain text, whatever the clipboard holds.
  if (message == WM_PASTE || is_paste_key(message, wparam)) {
    paste_plain_text(control);
    return 0;
  }
  if (message == WM_CHAR && wparam == 0x16) {
    return 0;
  }
  // The new line begins where the one before began. Enter is taken at its
  // key (Wine's rich edit breaks the line there) or at its character
  // (Windows' does), once.
  if (message == WM_CHAR && wparam == L'\r' && editor->return_taken) {
    editor->return_taken = false;
    return 0;
  }
  const bool enter =
      (message == WM_KEYDOWN && wparam == VK_RETURN) || (message == WM_CHAR && wparam == L'\r');
  if (enter && GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0 &&
      (GetWindowLongW(control, GWL_STYLE) & ES_READONLY) == 0) {
    editor->return_taken = message == WM_KEYDOWN;
    const CHARRANGE now = selection(control);
    const auto caret = static_cast<std::size_t>(std::max<LONG>(now.cpMin, 0));
    const LONG line =
        static_cast<LONG>(SendMessageW(control, EM_EXLINEFROMCHAR, 0, static_cast<LPARAM>(caret)));
    const auto start = static_cast<std::size_t>(
        std::max<LRESULT>(SendMessageW(control, EM_LINEINDEX, static_cast<WPARAM>(line), 0), 0));
    const std::u16string before = native_range(control, start, std::max(start, caret));
    std::wstring indented = L"\r";
    for (const char16_t c : before) {
      if (c != u' ' && c != u'\t') {
        break;
      }
      indented += static_cast<wchar_t>(c);
    }
    SendMessageW(control, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(indented.c_str()));
    return 0;
  }
  if (message == WM_PAINT) {
    // Wine's rich edit paints after each format it is given, a walk over
    // the text each time: the region stays to be painted once they are in.
    if (editor->busy) {
      return 0;
    }
    colour_shown(control, *editor);
  }
  if (editor->depth++ == 0 && follows(*editor) && may_change_text(message, wparam)) {
    editor->selection_before = selection(control);
    editor->changing = true;
    editor->typed = message == WM_CHAR || message == WM_UNICHAR || message == WM_IME_CHAR ||
                    (message == WM_KEYDOWN && GetKeyState(VK_CONTROL) >= 0);
    editor->whole = message == WM_SETTEXT || message == EM_SETTEXTEX || message == EM_STREAMIN;
  }
  const LRESULT result = DefSubclassProc(control, message, wparam, lparam);
  --editor->depth;
  if (message == WM_SETFONT) {
    fit_gutter(control, editor->lines.count(), true);
  }
  if (message == WM_SIZE) {
    place_text_beside_gutter(control);
  }
  if ((message == WM_PAINT || message == WM_VSCROLL || message == WM_MOUSEWHEEL ||
       message == EM_SETZOOM) &&
      !editor->busy) {
    paint_gutter(control, editor->lines.count(),
                 [editor](std::size_t line) { return editor->lines.start(line); });
  }
  return result;
}

}  // namespace

HWND make_code_editor(HWND parent, int id, TextEditor& sheet) {
  HWND control =
      CreateWindowExW(WS_EX_CLIENTEDGE, MSFTEDIT_CLASS, L"",
                      WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE |
                          ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN | ES_NOHIDESEL,
                      0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                      GetModuleHandleW(nullptr), nullptr);
  if (control == nullptr) {
    throw std::runtime_error("could not create a control of the window: " +
                             base::system_reason(static_cast<int>(GetLastError())));
  }
  SendMessageW(control, EM_SETTEXTMODE, TM_RICHTEXT | TM_MULTILEVELUNDO, 0);
  SendMessageW(control, EM_EXLIMITTEXT, 0, kTextLimit);
  // No wrap: a line of the control is a line of the text.
  SendMessageW(control, EM_SETTARGETDEVICE, 0, 1);
  auto* editor = new CodeEditor;
  editor->sheet = &sheet;
  const bool dark = is_dark(GetSysColor(COLOR_WINDOW));
  for (int k = 0; k < 8; ++k) {
    editor->formats[k] = format_of(static_cast<TextStyle>(k), dark);
  }
  IUnknown* ole = nullptr;
  if (SendMessageW(control, EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole)) && ole) {
    void* document = nullptr;
    if (SUCCEEDED(ole->QueryInterface(kTextDocument, &document))) {
      editor->document = static_cast<ITextDocument*>(document);
      make_fonts(*editor);
    }
    ole->Release();
  }
  SetPropW(control, kEditorProperty, editor);
  SetWindowSubclass(control, code_editor_proc, 0, reinterpret_cast<DWORD_PTR>(editor));
  SetWindowTextW(control, wide(with_crlf(sheet.stored_text())).c_str());
  code_editor_changed(control);
  SendMessageW(control, EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_SELCHANGE);
  fit_gutter(control, editor->lines.count());
  editor->modified = false;
  return control;
}

bool is_code_editor(HWND control) { return editor_of(control) != nullptr; }

namespace {

// Follows a change of the text to the table, the states and the colours.
// Where the change was is told from the selection before it and after it
// (`now`): the text between the first of their starts and the caret is
// new, and the rest of the text moved by the change of length.
void follow_change(HWND control, CodeEditor& editor, CHARRANGE now) {
  LineTable& lines = editor.lines;
  const auto length = static_cast<std::ptrdiff_t>(text_length(control));
  const auto old_length = static_cast<std::ptrdiff_t>(lines.length());
  editor.changing = false;
  editor.known_line = static_cast<std::size_t>(-1);
  const std::ptrdiff_t grown = length - old_length;
  const std::ptrdiff_t begin =
      editor.whole ? 0
                   : std::clamp<std::ptrdiff_t>(std::min(editor.selection_before.cpMin, now.cpMin),
                                                0, std::min(length, old_length));
  const std::ptrdiff_t new_end =
      editor.whole ? length : std::max<std::ptrdiff_t>(now.cpMax, begin + std::max(grown, {}));
  const std::ptrdiff_t old_end = std::clamp(new_end - grown, begin, old_length);
  const LineTable::Lines touched =
      lines.around(static_cast<std::size_t>(begin), static_cast<std::size_t>(old_end));
  const TextRange was = lines.range_of(touched);
  const std::u16string text = native_range(
      control, was.begin,
      static_cast<std::size_t>(std::clamp(static_cast<std::ptrdiff_t>(was.end) + grown,
                                          static_cast<std::ptrdiff_t>(was.begin), length)));
  editor.selection_before = now;
  // Typed characters take the look of the one before them, as a rich edit
  // gives them, and the rest of their lines keep theirs. What else comes in
  // (a paste, an undo) brings looks of its own, not known.
  std::string looks;
  if (editor.typed) {
    looks = looks_of(editor, touched);
    const std::size_t cut = static_cast<std::size_t>(begin) - was.begin;
    const char put_in = cut > 0 && looks[cut - 1] != kLineEndLook ? looks[cut - 1] : kUnknownLook;
    looks.replace(cut, static_cast<std::size_t>(old_end - begin),
                  static_cast<std::size_t>(std::max<std::ptrdiff_t>(new_end - begin, 0)), put_in);
  }
  const std::size_t count_before = lines.count();
  // A line more or fewer is checked with the control; the walk costs.
  if (!lines.replace(touched, text) ||
      (lines.count() != count_before && lines.count() != line_count(control))) {
    start_over(control, editor);
    ++editor.uncoloured;
    colour_shown(control, editor);
    return;
  }
  // The touched lines' states go; the lines after them keep theirs.
  const std::ptrdiff_t more =
      static_cast<std::ptrdiff_t>(lines.count()) - static_cast<std::ptrdiff_t>(count_before);
  const auto made = static_cast<std::size_t>(
      static_cast<std::ptrdiff_t>(touched.last - touched.first + 1) + more);
  const LONG entering = state_before(editor, touched.last + 1);
  replace_lines(editor, touched, made, looks, text);
  const std::string changed = eight_bit_marked(text);
  const std::size_t restated = restate(control, editor, touched.first, changed, entering);
  if (made <= kMostLinesColouredAtOnce && editor.sheet->colourer()) {
    // The lines typed in are coloured from the text at hand, in view or not.
    const Quietly quietly(control, editor);
    std::size_t at = 0;
    const std::size_t caret_line = lines.line_of(static_cast<std::size_t>(now.cpMax));
    for (std::size_t line = touched.first; line < touched.first + made; ++line) {
      const std::string_view line_text = take_line(std::string_view(changed), at);
      colour_line(control, editor, line, line_text);
      if (line == caret_line) {
        editor.known_line = line;
        editor.known_text = line_text;
      }
    }
  }
  if (restated > touched.first + made || made > kMostLinesColouredAtOnce) {
    ++editor.uncoloured;
    colour_shown(control, editor);
  }
}

}  // namespace

bool code_editor_modified(HWND control) {
  const CodeEditor* editor = editor_of(control);
  return editor != nullptr && editor->modified;
}

void set_code_editor_modified(HWND control, bool modified) {
  CodeEditor* editor = editor_of(control);
  if (editor == nullptr || editor->modified == modified) {
    return;
  }
  editor->modified = modified;
  if (editor->sheet->modified_changed()) {
    editor->sheet->modified_changed()(*editor->sheet);
  }
}

void code_editor_changed(HWND control) {
  CodeEditor* editor = editor_of(control);
  if (editor == nullptr || editor->busy) {
    return;
  }
  set_code_editor_modified(control, true);
  if (follows(*editor) && editor->changing) {
    // Mostly told already, with the caret's move that came first.
    follow_change(control, *editor, selection(control));
  }
  fit_gutter(control, editor->lines.count());
  // An error's mark is true of the text it was made for.
  if (!editor->marks[0].empty()) {
    set_code_marks(control, MarkKind::kLine, {});
  }
}

bool caret_in_view(HWND control) {
  const CHARRANGE now = selection(control);
  POINTL at = {};
  SendMessageW(control, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), now.cpMax);
  RECT client = {};
  GetClientRect(control, &client);
  return at.y >= client.top && at.y < client.bottom;
}

void code_editor_caret_moved(HWND control, CHARRANGE now) {
  CodeEditor* editor = editor_of(control);
  if (editor == nullptr || editor->busy || !editor->sheet->caret_moved()) {
    return;
  }
  // The caret is told of before the change that moved it.
  if (editor->changing) {
    follow_change(control, *editor, now);
  }
  const std::size_t line = editor->lines.line_of(static_cast<std::size_t>(now.cpMax));
  const std::string text = line_text(control, *editor, line);  // the place only views it
  const Caret place{static_cast<std::size_t>(now.cpMax), text, editor->lines.start(line),
                    [control, editor](std::size_t begin, std::size_t end) {
                      const std::size_t length = editor->lines.length();
                      std::u16string part =
                          native_range(control, std::min(begin, length),
                                       std::clamp(end, std::min(begin, length), length));
                      std::replace(part.begin(), part.end(), u'\r', u'\n');
                      return eight_bit_marked(part);
                    }};
  editor->sheet->caret_moved()(*editor->sheet, place);
}

void set_code_caret(HWND control, std::size_t offset) {
  const auto at = static_cast<LONG>(std::min<std::size_t>(offset, 0x7FFFFFFF));
  select(control, at, at);
  SendMessageW(control, EM_SCROLLCARET, 0, 0);
  SetFocus(control);
}

void select_code_range(HWND control, TextRange range) {
  // A range past the text's end is clamped by the control.
  const auto begin = static_cast<LONG>(std::min<std::size_t>(range.begin, 0x7FFFFFFF));
  const auto end = static_cast<LONG>(std::min<std::size_t>(range.end, 0x7FFFFFFF));
  select(control, begin, end);
  SendMessageW(control, EM_SCROLLCARET, 0, 0);
  SetFocus(control);
}

void set_code_marks(HWND control, MarkKind kind, const std::vector<TextRange>& ranges) {
  CodeEditor* editor = editor_of(control);
  if (editor == nullptr) {
    return;
  }
  std::vector<TextRange>& marks = editor->marks[kind == MarkKind::kLine ? 0 : 1];
  if (marks.empty() && ranges.empty()) {
    return;
  }
  const Quietly quietly(control, *editor);
  const auto paint = [&](const std::vector<TextRange>& stretches, bool on) {
    CHARFORMAT2W format = {};
    format.cbSize = sizeof format;
    format.dwMask = CFM_BACKCOLOR;
    format.dwEffects = on ? 0 : CFE_AUTOBACKCOLOR;
    format.crBackColor = mark_colour(kind);
    ITextFont* back = editor->backs[on ? (kind == MarkKind::kLine ? 0 : 1) : 2];
    for (const TextRange& range : stretches) {
      std::size_t begin = range.begin;
      std::size_t end = range.end;
      if (kind == MarkKind::kLine) {
        const std::size_t line = editor->lines.line_of(begin);
        begin = editor->lines.start(line);
        end = editor->lines.end(line);
      }
      end = std::min(end, editor->lines.length());
      begin = std::min(begin, end);
      keep_out_of_undo(*editor);
      if (editor->range != nullptr && back != nullptr) {
        editor->range->SetRange(static_cast<LONG>(begin), static_cast<LONG>(end));
        editor->range->SetFont(back);
        continue;
      }
      keep_selection(control, *editor);
      select(control, static_cast<LONG>(begin), static_cast<LONG>(end));
      SendMessageW(control, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    }
  };
  paint(marks, false);
  marks = ranges;
  paint(marks, true);
}

}  // namespace quorlin::toolkit
