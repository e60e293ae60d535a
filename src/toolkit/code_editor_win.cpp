#include "toolkit/code_editor_win.h"

#include <commctrl.h>
#include <richedit.h>
#include <richole.h>
#include <tom.h>

#include <algorithm>
#include <stdexcept>

#include "base/system_reason.h"
#include "toolkit/controls_win.h"
#include "toolkit/frame_manager_win.h"
#include "toolkit/text_codec.h"

namespace quorlin::toolkit {
namespace {

// ITextDocument's interface identifier, which the import libraries lack.
constexpr IID kTextDocument = {
    0x8CC497C0, 0xA1DF, 0x11CE, {0x80, 0x98, 0x00, 0xAA, 0x00, 0x47, 0xBE, 0x5D}};

constexpr LONG kNoState = -1;

bool is_dark(COLORREF colour) {
  return GetRValue(colour) * 299 + GetGValue(colour) * 587 + GetBValue(colour) * 114 < 128'000;
}

// Each style on a light window and on a dark one.
CHARFORMAT2W format_of(TextStyle style, bool dark) {
  struct Look {
    COLORREF light;
    COLORREF dark;
    bool bold;
    bool italic;
  };
  static constexpr Look kLooks[] = {
      {0, 0, false, false},                                          // plain
      {RGB(0x1f, 0x4e, 0x9a), RGB(0x8a, 0xb4, 0xf8), false, false},  // word
      {RGB(0x8a, 0x2b, 0xe2), RGB(0xd7, 0xa8, 0xff), true, false},   // keyword
      {RGB(0xa6, 0x4b, 0x00), RGB(0xff, 0xb8, 0x6c), false, false},  // number
      {RGB(0x1a, 0x7f, 0x37), RGB(0x7e, 0xe7, 0x87), false, false},  // string
      {RGB(0x8a, 0x61, 0x00), RGB(0xe3, 0xb3, 0x41), false, false},  // bytes
      {RGB(0x6e, 0x77, 0x81), RGB(0x9a, 0xa4, 0xae), false, true},   // comment
      {RGB(0xc6, 0x28, 0x28), RGB(0xff, 0x7b, 0x72), false, false},  // flaw
  };
  const Look& look = kLooks[static_cast<int>(style)];
  CHARFORMAT2W format = {};
  format.cbSize = sizeof format;
  format.dwMask = CFM_COLOR | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINETYPE;
  format.dwEffects = (style == TextStyle::kPlain ? CFE_AUTOCOLOR : 0) | (look.bold ? CFE_BOLD : 0) |
                     (look.italic ? CFE_ITALIC : 0);
  format.crTextColor = dark ? look.dark : look.light;
  format.bUnderlineType = style == TextStyle::kFlaw ? CFU_UNDERLINEWAVE : CFU_UNDERLINENONE;
  return format;
}

// What the editor keeps between messages.
struct CodeEditor {
  TextEditor* sheet = nullptr;
  ITextDocument* document = nullptr;
  CHARFORMAT2W formats[8] = {};
  std::vector<LONG> states;  // per line: the state it ends in, kNoState until known
  std::vector<bool> coloured;
  int depth = 0;  // messages being handled, ours inside the control's
  CHARRANGE selection_before = {};
  LONG lines_before = 0;
  std::vector<TextRange> marks[2];
  bool busy = false;  // setting formats: no change or caret to tell
};

// Where a control keeps its editor; the rich edit itself uses its user data.
constexpr const wchar_t* kEditorProperty = L"QuorlinCodeEditor";

CodeEditor* editor_of(HWND control) {
  return static_cast<CodeEditor*>(GetPropW(control, kEditorProperty));
}

LONG line_count(HWND control) {
  return static_cast<LONG>(SendMessageW(control, EM_GETLINECOUNT, 0, 0));
}

LONG line_start(HWND control, LONG line) {
  return static_cast<LONG>(SendMessageW(control, EM_LINEINDEX, static_cast<WPARAM>(line), 0));
}

LONG line_of(HWND control, LONG offset) {
  return static_cast<LONG>(SendMessageW(control, EM_EXLINEFROMCHAR, 0, offset));
}

CHARRANGE selection(HWND control) {
  CHARRANGE range = {};
  SendMessageW(control, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
  return range;
}

void select(HWND control, LONG begin, LONG end) {
  CHARRANGE range = {begin, end};
  SendMessageW(control, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
}

// Characters [begin, end) as 8-bit text for the lexer.
std::string text_range(HWND control, LONG begin, LONG end) {
  if (end <= begin) {
    return {};
  }
  std::wstring text(static_cast<std::size_t>(end - begin) + 1, L'\0');
  TEXTRANGEW range = {{begin, end}, text.data()};
  text.resize(static_cast<std::size_t>(
      SendMessageW(control, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range))));
  return eight_bit_marked(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

std::string line_text(HWND control, LONG line) {
  const LONG start = line_start(control, line);
  const auto length =
      static_cast<LONG>(SendMessageW(control, EM_LINELENGTH, static_cast<WPARAM>(start), 0));
  return text_range(control, start, start + length);
}

// Sets formats, marks or the caret without telling anyone, without moving
// the view, and outside the undo: only the user's edits can be undone.
class Quietly {
 public:
  Quietly(HWND control, CodeEditor& editor)
      : control_(control), editor_(editor), selection_(selection(control)) {
    editor_.busy = true;
    SendMessageW(control_, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&scroll_));
    mask_ = SendMessageW(control_, EM_SETEVENTMASK, 0, 0);
    // Not WM_SETREDRAW: turning it on again makes Wine's rich edit wrap
    // every line of the text. Each format wraps its own line and paints at
    // once, which waits (see the WM_PAINT below) until all are set.
    if (editor_.document != nullptr) {
      editor_.document->Undo(tomSuspend, nullptr);
    }
  }
  Quietly(const Quietly&) = delete;
  Quietly& operator=(const Quietly&) = delete;
  ~Quietly() {
    if (editor_.document != nullptr) {
      editor_.document->Undo(tomResume, nullptr);
    }
    SendMessageW(control_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&selection_));
    SendMessageW(control_, EM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&scroll_));
    SendMessageW(control_, EM_SETEVENTMASK, 0, mask_);
    editor_.busy = false;
  }

 private:
  HWND control_;
  CodeEditor& editor_;
  CHARRANGE selection_;
  POINT scroll_ = {};
  LRESULT mask_ = 0;
};

LONG state_before(const CodeEditor& editor, LONG line) {
  return line > 0 && editor.states[static_cast<std::size_t>(line - 1)] != kNoState
             ? editor.states[static_cast<std::size_t>(line - 1)]
             : 0;
}

void colour_line(HWND control, CodeEditor& editor, LONG line) {
  std::vector<StyledSpan> spans;
  const std::string text = line_text(control, line);
  editor.sheet->colourer()(text, static_cast<int>(state_before(editor, line)), spans);
  // Each format costs Wine's rich edit a walk over the text: the whole
  // line in the look of words, the commonest, then the other spans.
  const LONG start = line_start(control, line);
  select(control, start, start + static_cast<LONG>(text.size()));
  SendMessageW(control, EM_SETCHARFORMAT, SCF_SELECTION,
               reinterpret_cast<LPARAM>(&editor.formats[static_cast<int>(TextStyle::kWord)]));
  for (const StyledSpan& span : spans) {
    if (span.style == TextStyle::kWord) {
      continue;
    }
    select(control, start + static_cast<LONG>(span.range.begin),
           start + static_cast<LONG>(span.range.end));
    SendMessageW(control, EM_SETCHARFORMAT, SCF_SELECTION,
                 reinterpret_cast<LPARAM>(&editor.formats[static_cast<int>(span.style)]));
  }
  editor.coloured[static_cast<std::size_t>(line)] = true;
}

std::pair<LONG, LONG> shown_lines(HWND control) {
  RECT client = {};
  GetClientRect(control, &client);
  const auto first = static_cast<LONG>(SendMessageW(control, EM_GETFIRSTVISIBLELINE, 0, 0));
  POINTL corner = {client.right - 1, client.bottom - 1};
  const auto last_offset = static_cast<LONG>(
      SendMessageW(control, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&corner)));
  return {first, std::max(first, line_of(control, last_offset))};
}

void colour_shown(HWND control, CodeEditor& editor) {
  if (!editor.sheet->colourer()) {
    return;
  }
  const auto [first, last] = shown_lines(control);
  bool any = false;
  for (LONG line = first; line <= last && line < static_cast<LONG>(editor.coloured.size());
       ++line) {
    any = any || !editor.coloured[static_cast<std::size_t>(line)];
  }
  if (!any) {
    return;
  }
  const Quietly quietly(control, editor);
  for (LONG line = first; line <= last && line < static_cast<LONG>(editor.coloured.size());
       ++line) {
    if (!editor.coloured[static_cast<std::size_t>(line)]) {
      colour_line(control, editor, line);
    }
  }
}

// The lines [from, through] changed: their states are made again, and
// those of the lines after them until one ends as it ended before.
void restate(HWND control, CodeEditor& editor, LONG from, LONG through) {
  const LONG count = line_count(control);
  editor.states.resize(static_cast<std::size_t>(count), kNoState);
  editor.coloured.resize(static_cast<std::size_t>(count), false);
  // One read for the lines that surely changed, then one line at a time.
  const LONG end_of_change = through + 1 < count
                                 ? line_start(control, through + 1)
                                 : static_cast<LONG>(SendMessageW(control, WM_GETTEXTLENGTH, 0, 0));
  const std::string changed = text_range(control, line_start(control, from), end_of_change);
  std::size_t at = 0;
  std::vector<StyledSpan> spans;
  for (LONG line = from; line < count; ++line) {
    std::string own;
    std::string_view text;
    if (line <= through) {
      const std::size_t end = std::min(changed.find_first_of("\r\n", at), changed.size());
      text = std::string_view(changed).substr(at, end - at);
      at = end + (end < changed.size() && changed[end] == '\r' && end + 1 < changed.size() &&
                          changed[end + 1] == '\n'
                      ? 2
                      : 1);
    } else {
      own = line_text(control, line);
      text = own;
    }
    spans.clear();
    const auto after = static_cast<LONG>(
        editor.sheet->colourer()(text, static_cast<int>(state_before(editor, line)), spans));
    const std::size_t k = static_cast<std::size_t>(line);
    if (line > through && after == editor.states[k]) {
      break;
    }
    editor.states[k] = after;
    editor.coloured[k] = false;
  }
}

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
// from the selection and the line count before them. (Each query walks the
// text in Wine's rich edit, so not before every message.)
bool may_change_text(UINT message) {
  switch (message) {
    case WM_CHAR:
    case WM_KEYDOWN:
    case WM_IME_CHAR:
    case WM_IME_COMPOSITION:
    case WM_PASTE:
    case WM_CUT:
    case WM_CLEAR:
    case WM_UNDO:
    case EM_UNDO:
    case EM_REDO:
    case EM_REPLACESEL:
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
  if (message == WM_PAINT) {
    // Wine's rich edit paints after each format it is given, a walk over
    // the text each time: the region stays to be painted once they are in.
    if (editor->busy) {
      return 0;
    }
    colour_shown(control, *editor);
  }
  if (editor->depth++ == 0 && may_change_text(message)) {
    editor->selection_before = selection(control);
    editor->lines_before = line_count(control);
  }
  const LRESULT result = DefSubclassProc(control, message, wparam, lparam);
  --editor->depth;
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
    }
    ole->Release();
  }
  SetPropW(control, kEditorProperty, editor);
  SetWindowSubclass(control, code_editor_proc, 0, reinterpret_cast<DWORD_PTR>(editor));
  SetWindowTextW(control, wide(with_crlf(sheet.stored_text())).c_str());
  code_editor_changed(control);
  SendMessageW(control, EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_SELCHANGE);
  return control;
}

bool is_code_editor(HWND control) { return editor_of(control) != nullptr; }

void code_editor_changed(HWND control) {
  CodeEditor* editor = editor_of(control);
  if (editor == nullptr || editor->busy || !editor->sheet->colourer()) {
    return;
  }
  const CHARRANGE now = selection(control);
  const LONG lines = line_count(control);
  const LONG from = line_of(control, std::min(editor->selection_before.cpMin, now.cpMin));
  // Lines came or went at the change: the lines after it keep their states.
  const LONG added = lines - editor->lines_before;
  const auto at = std::min(static_cast<std::size_t>(from) + 1, editor->states.size());
  if (added > 0) {
    editor->states.insert(editor->states.begin() + static_cast<std::ptrdiff_t>(at),
                          static_cast<std::size_t>(added), kNoState);
    editor->coloured.insert(editor->coloured.begin() + static_cast<std::ptrdiff_t>(at),
                            static_cast<std::size_t>(added), false);
  } else if (added < 0) {
    const auto gone = std::min(static_cast<std::size_t>(-added), editor->states.size() - at);
    editor->states.erase(editor->states.begin() + static_cast<std::ptrdiff_t>(at),
                         editor->states.begin() + static_cast<std::ptrdiff_t>(at + gone));
    editor->coloured.erase(editor->coloured.begin() + static_cast<std::ptrdiff_t>(at),
                           editor->coloured.begin() + static_cast<std::ptrdiff_t>(at + gone));
  }
  // The caret ends an edit; the lines that came with it changed too.
  const LONG through = std::min(
      lines - 1, std::max({from, line_of(control, now.cpMax), from + std::max(added, LONG{0})}));
  restate(control, *editor, from, through);
  editor->lines_before = lines;
  editor->selection_before = now;
  colour_shown(control, *editor);
}

void code_editor_caret_moved(HWND control) {
  CodeEditor* editor = editor_of(control);
  if (editor == nullptr || editor->busy || !editor->sheet->caret_moved()) {
    return;
  }
  const CHARRANGE now = selection(control);
  const LONG line = line_of(control, now.cpMax);
  const std::string text = line_text(control, line);
  const CaretPlace place{static_cast<std::size_t>(now.cpMax), text,
                         static_cast<std::size_t>(line_start(control, line)), [control] {
                           const std::wstring all = window_text(control);
                           return with_line_feeds(eight_bit_marked(std::u16string_view(
                               reinterpret_cast<const char16_t*>(all.data()), all.size())));
                         }};
  editor->sheet->caret_moved()(*editor->sheet, place);
}

void set_code_caret(HWND control, std::size_t offset) {
  const auto at = static_cast<LONG>(std::min<std::size_t>(offset, 0x7FFFFFFF));
  select(control, at, at);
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
    const bool dark = is_dark(GetSysColor(COLOR_WINDOW));
    format.crBackColor = kind == MarkKind::kLine
                             ? (dark ? RGB(0x5a, 0x1e, 0x1e) : RGB(0xff, 0xe0, 0xe0))
                             : (dark ? RGB(0x2a, 0x4a, 0x7a) : RGB(0xc8, 0xdc, 0xff));
    for (const TextRange& range : stretches) {
      auto begin = static_cast<LONG>(range.begin);
      auto end = static_cast<LONG>(range.end);
      if (kind == MarkKind::kLine) {
        const LONG line = line_of(control, begin);
        begin = line_start(control, line);
        end = begin + static_cast<LONG>(
                          SendMessageW(control, EM_LINELENGTH, static_cast<WPARAM>(begin), 0));
      }
      select(control, begin, end);
      SendMessageW(control, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    }
  };
  paint(marks, false);
  marks = ranges;
  paint(marks, true);
}

}  // namespace quorlin::toolkit
