#include "toolkit/code_editor_win.h"

#include <commctrl.h>
#include <richedit.h>
#include <richole.h>
#include <tom.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "base/system_reason.h"
#include "toolkit/controls_win.h"
#include "toolkit/frame_manager_win.h"
#include "toolkit/line_looks.h"
#include "toolkit/line_table.h"
#include "toolkit/text_codec.h"
#include "toolkit/text_looks.h"

namespace quorlin::toolkit {
namespace {

// ITextDocument's interface identifier, which the import libraries lack.
constexpr IID kTextDocument = {
    0x8CC497C0, 0xA1DF, 0x11CE, {0x80, 0x98, 0x00, 0xAA, 0x00, 0x47, 0xBE, 0x5D}};

constexpr LONG kNoState = -1;
// A line end's place among looks.
constexpr char kLineEndLook = '\r';
// The most changed lines coloured at once; more wait to be shown.
constexpr std::size_t kMostLinesColouredAtOnce = 64;

bool is_dark(COLORREF colour) {
  return GetRValue(colour) * 299 + GetGValue(colour) * 587 + GetBValue(colour) * 114 < 128'000;
}

COLORREF colour_of(std::uint32_t rgb) {
  return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

CHARFORMAT2W format_of(TextStyle style, bool dark) {
  const TextLook look = text_look(style);
  CHARFORMAT2W format = {};
  format.cbSize = sizeof format;
  format.dwMask = CFM_COLOR | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINETYPE;
  format.dwEffects = (look.coloured ? 0 : CFE_AUTOCOLOR) | (look.bold ? CFE_BOLD : 0) |
                     (look.italic ? CFE_ITALIC : 0);
  format.crTextColor = colour_of(dark ? look.dark : look.light);
  format.bUnderlineType = look.wavy ? CFU_UNDERLINEWAVE : CFU_UNDERLINENONE;
  return format;
}

// What the editor keeps between messages.
struct CodeEditor {
  TextEditor* sheet = nullptr;
  ITextDocument* document = nullptr;
  ITextRange* range = nullptr;  // moved over each span to be formatted
  ITextFont* fonts[8] = {};     // each style's look, all else left as it is
  ITextFont* backs[3] = {};     // the background of a line mark, a pair mark, none
  CHARFORMAT2W formats[8] = {};
  LineTable lines;                     // of an empty text, as the control begins
  std::vector<LONG> states{kNoState};  // per line: the state it ends in, kNoState until known
  std::vector<bool> coloured{false};
  // Per line: each character's TextStyle as last set, to set only what
  // differs (each format costs Wine's rich edit a walk over the text).
  std::vector<std::string> looks{std::string()};
  int depth = 0;  // messages being handled, ours inside the control's
  CHARRANGE selection_before = {};
  std::vector<TextRange> marks[2];
  bool busy = false;       // setting formats: no change or caret to tell
  bool modified = false;   // the text changed since it was last called unmodified
  bool suspended = false;  // the undo, while they are set
  bool moved = false;      // the selection was moved to set them, from these:
  CHARRANGE kept_selection = {};
  POINT kept_scroll = {};
  bool changing = false;  // a message that may change the text was handled
  bool typed = false;     // a key typed: the text around it keeps its looks
  bool whole = false;     // the whole text replaced, with the looks of all
  // Counts the times that lines were left to be coloured when shown, to
  // tell whether a view already coloured still is.
  unsigned uncoloured = 1;
  struct View {
    POINT scroll = {};
    RECT client = {};
    unsigned uncoloured = 0;
    bool operator==(const View& other) const {
      return scroll.x == other.scroll.x && scroll.y == other.scroll.y &&
             EqualRect(&client, &other.client) && uncoloured == other.uncoloured;
    }
  } coloured_view;
  // The text of the line last changed, which the caret is told with.
  std::size_t known_line = static_cast<std::size_t>(-1);
  std::string known_text;
};

// Where a control keeps its editor; the rich edit itself uses its user data.
constexpr const wchar_t* kEditorProperty = L"QuorlinCodeEditor";

CodeEditor* editor_of(HWND control) {
  return static_cast<CodeEditor*>(GetPropW(control, kEditorProperty));
}

// Whether the editor needs its lines followed: to colour them, or to tell
// the caret's line.
bool follows(const CodeEditor& editor) {
  return editor.sheet->colourer() || editor.sheet->caret_moved();
}

std::size_t line_count(HWND control) {
  return static_cast<std::size_t>(SendMessageW(control, EM_GETLINECOUNT, 0, 0));
}

// In characters, a line end one.
std::size_t text_length(HWND control) {
  GETTEXTLENGTHEX how = {GTL_NUMCHARS | GTL_PRECISE, 1200};
  return static_cast<std::size_t>(
      SendMessageW(control, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&how), 0));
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

// Characters [begin, end), each line ended by '\r'.
std::u16string native_range(HWND control, std::size_t begin, std::size_t end) {
  if (end <= begin) {
    return {};
  }
  std::wstring text(end - begin + 1, L'\0');
  TEXTRANGEW range = {{static_cast<LONG>(begin), static_cast<LONG>(end)}, text.data()};
  text.resize(static_cast<std::size_t>(
      SendMessageW(control, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range))));
  return {reinterpret_cast<const char16_t*>(text.data()), text.size()};
}

// The same as 8-bit text for the lexer.
std::string text_range(HWND control, std::size_t begin, std::size_t end) {
  return eight_bit_marked(native_range(control, begin, end));
}

std::string line_text(HWND control, const CodeEditor& editor, std::size_t line) {
  return line == editor.known_line
             ? editor.known_text
             : text_range(control, editor.lines.start(line), editor.lines.end(line));
}

// Before the first format of a Quietly: the undo suspended, since only the
// user's edits can be undone.
void keep_out_of_undo(CodeEditor& editor) {
  if (!editor.suspended && editor.document != nullptr) {
    editor.suspended = true;
    editor.document->Undo(tomSuspend, nullptr);
  }
}

// Before the selection moves to set a format: where it and the view were,
// once, to be put back.
void keep_selection(HWND control, CodeEditor& editor) {
  if (!editor.moved) {
    editor.moved = true;
    editor.kept_selection = selection(control);
    SendMessageW(control, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&editor.kept_scroll));
  }
}

// Sets formats, marks or the caret without telling anyone (what the
// control tells meanwhile is ignored), without moving the view, and
// outside the undo. Each costs a message or two, which Wine's rich edit
// answers slowly, so only when a format is set.
class Quietly {
 public:
  Quietly(HWND control, CodeEditor& editor) : control_(control), editor_(editor) {
    editor_.busy = true;
    // Not WM_SETREDRAW: turning it on again makes Wine's rich edit wrap
    // every line of the text. Each format wraps its own line and paints at
    // once, which waits (see the WM_PAINT below) until all are set.
  }
  Quietly(const Quietly&) = delete;
  Quietly& operator=(const Quietly&) = delete;
  ~Quietly() {
    if (editor_.suspended) {
      editor_.document->Undo(tomResume, nullptr);
      editor_.suspended = false;
    }
    if (editor_.moved) {
      SendMessageW(control_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&editor_.kept_selection));
      SendMessageW(control_, EM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&editor_.kept_scroll));
      editor_.moved = false;
    }
    editor_.busy = false;
  }

 private:
  HWND control_;
  CodeEditor& editor_;
};

LONG state_before(const CodeEditor& editor, std::size_t line) {
  return line > 0 && editor.states[line - 1] != kNoState ? editor.states[line - 1] : 0;
}

// Formats [begin, end) in `style`: through a text range where the control
// has one, since a selection of a range costs Wine's rich edit a walk over
// the whole text and a repaint each time.
void format_range(HWND control, CodeEditor& editor, std::size_t begin, std::size_t end,
                  TextStyle style) {
  ITextFont* font = editor.fonts[static_cast<int>(style)];
  keep_out_of_undo(editor);
  if (editor.range == nullptr || font == nullptr) {
    keep_selection(control, editor);
    select(control, static_cast<LONG>(begin), static_cast<LONG>(end));
    SendMessageW(control, EM_SETCHARFORMAT, SCF_SELECTION,
                 reinterpret_cast<LPARAM>(&editor.formats[static_cast<int>(style)]));
    return;
  }
  editor.range->SetRange(static_cast<LONG>(begin), static_cast<LONG>(end));
  editor.range->SetFont(font);
}

void colour_line(HWND control, CodeEditor& editor, std::size_t line, std::string_view text) {
  std::vector<StyledSpan> spans;
  editor.sheet->colourer()(text, static_cast<int>(state_before(editor, line)), spans);
  std::string wanted = looks_of(text.size(), spans);
  const std::size_t start = editor.lines.start(line);
  for (const StyledSpan& stretch : looks_to_set(wanted, editor.looks[line])) {
    format_range(control, editor, start + stretch.range.begin, start + stretch.range.end,
                 stretch.style);
  }
  editor.looks[line] = std::move(wanted);
  editor.coloured[line] = true;
}

// The lines in view, first and last.
std::pair<std::size_t, std::size_t> shown_lines(HWND control, const CodeEditor& editor) {
  RECT client = {};
  GetClientRect(control, &client);
  const auto first = static_cast<std::size_t>(SendMessageW(control, EM_GETFIRSTVISIBLELINE, 0, 0));
  POINTL corner = {client.right - 1, client.bottom - 1};
  const auto last_offset = static_cast<std::size_t>(
      SendMessageW(control, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&corner)));
  return {first, std::max(first, editor.lines.line_of(last_offset))};
}

void colour_shown(HWND control, CodeEditor& editor) {
  if (!editor.sheet->colourer()) {
    return;
  }
  CodeEditor::View view;
  view.uncoloured = editor.uncoloured;
  SendMessageW(control, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&view.scroll));
  GetClientRect(control, &view.client);
  if (view == editor.coloured_view) {
    return;
  }
  editor.coloured_view = view;
  const auto [first, shown_last] = shown_lines(control, editor);
  const std::size_t last = std::min(shown_last + 1, editor.coloured.size());
  bool any = false;
  for (std::size_t line = first; line < last; ++line) {
    any = any || !editor.coloured[line];
  }
  if (!any) {
    return;
  }
  const Quietly quietly(control, editor);
  for (std::size_t line = first; line < last; ++line) {
    if (!editor.coloured[line]) {
      colour_line(control, editor, line, line_text(control, editor, line));
    }
  }
}

// The line of `text` that begins at `at`, up to its '\r' or the end; `at`
// moves past that '\r'.
template <typename Char>
std::basic_string_view<Char> take_line(std::basic_string_view<Char> text, std::size_t& at) {
  const std::size_t end = std::min(text.find(Char('\r'), at), text.size());
  const std::basic_string_view<Char> line = text.substr(at, end - at);
  at = end + 1;
  return line;
}

// Lines from `from` on now read `changed` (each ended by '\r'): their
// states are made again, and those of the lines after them until one
// begins as it began before (`entering`, for the first of them, or
// kNoState for not known) or ends so. Returns the line after the last one
// made again.
std::size_t restate(HWND control, CodeEditor& editor, std::size_t from, std::string_view changed,
                    LONG entering) {
  if (!editor.sheet->colourer()) {
    return from;
  }
  std::vector<StyledSpan> spans;
  std::size_t at = 0;
  for (std::size_t line = from; line < editor.lines.count(); ++line) {
    const bool in_change = at <= changed.size() && (line == from || at < changed.size());
    std::string own;
    std::string_view text;
    if (in_change) {
      text = take_line(changed, at);
    } else {
      if (entering != kNoState && state_before(editor, line) == entering) {
        return line;
      }
      entering = editor.states[line];
      own = line_text(control, editor, line);
      text = own;
    }
    spans.clear();
    const auto after = static_cast<LONG>(
        editor.sheet->colourer()(text, static_cast<int>(state_before(editor, line)), spans));
    if (!in_change && after == editor.states[line]) {
      return line;
    }
    editor.states[line] = after;
    editor.coloured[line] = false;
  }
  return editor.lines.count();
}

// The table and the states made afresh from the whole text, when a change
// could not be followed.
void start_over(HWND control, CodeEditor& editor) {
  const std::u16string all = native_range(control, 0, text_length(control));
  editor.lines = LineTable(all);
  editor.known_line = static_cast<std::size_t>(-1);
  editor.states.assign(editor.lines.count(), kNoState);
  editor.coloured.assign(editor.lines.count(), false);
  editor.looks.assign(editor.lines.count(), std::string());
  restate(control, editor, 0, eight_bit_marked(all), kNoState);
}

COLORREF mark_colour(MarkKind kind) {
  const bool dark = is_dark(GetSysColor(COLOR_WINDOW));
  return kind == MarkKind::kLine ? (dark ? RGB(0x5a, 0x1e, 0x1e) : RGB(0xff, 0xe0, 0xe0))
                                 : (dark ? RGB(0x2a, 0x4a, 0x7a) : RGB(0xc8, 0xdc, 0xff));
}

// The looks of `lines`, each line's followed by kLineEndLook but the last
// line's; unknown for a line never coloured.
std::string looks_of(const CodeEditor& editor, LineTable::Lines lines) {
  std::string looks;
  for (std::size_t line = lines.first; line <= lines.last; ++line) {
    const std::size_t size = editor.lines.end(line) - editor.lines.start(line);
    const std::string& look = editor.looks[line];
    looks += look.size() == size ? look : std::string(size, kUnknownLook);
    if (line + 1 < editor.lines.count()) {
      looks += kLineEndLook;
    }
  }
  return looks;
}

// Lines `gone` are now `made` lines, which read `text` and have `looks`
// (both with their line ends).
void replace_lines(CodeEditor& editor, LineTable::Lines gone, std::size_t made,
                   const std::string& looks, std::u16string_view text) {
  const auto first = static_cast<std::ptrdiff_t>(gone.first);
  const auto after = static_cast<std::ptrdiff_t>(gone.last + 1);
  editor.states.erase(editor.states.begin() + first, editor.states.begin() + after);
  editor.states.insert(editor.states.begin() + first, made, kNoState);
  editor.coloured.erase(editor.coloured.begin() + first, editor.coloured.begin() + after);
  editor.coloured.insert(editor.coloured.begin() + first, made, false);
  std::vector<std::string> new_looks;
  for (std::size_t at = 0; at <= text.size() && new_looks.size() < made;) {
    const std::size_t begin = at;
    const std::size_t size = take_line(text, at).size();
    // Looks that do not fit the new text are not known.
    new_looks.push_back(looks.size() == text.size() ? looks.substr(begin, size)
                                                    : std::string(size, kUnknownLook));
  }
  new_looks.resize(made);
  editor.looks.erase(editor.looks.begin() + first, editor.looks.begin() + after);
  editor.looks.insert(editor.looks.begin() + first, new_looks.begin(), new_looks.end());
}

// A text font for each style that sets only its look. Without them, or
// for a look that a text font cannot give (a wavy underline), formats go
// through the selection.
void make_fonts(CodeEditor& editor) {
  if (FAILED(editor.document->Range(0, 0, &editor.range))) {
    editor.range = nullptr;
    return;
  }
  ITextFont* font = nullptr;
  if (FAILED(editor.range->GetFont(&font))) {
    return;
  }
  for (int k = 0; k < 8; ++k) {
    const TextLook look = text_look(static_cast<TextStyle>(k));
    ITextFont* made = nullptr;
    if (look.wavy || FAILED(font->GetDuplicate(&made))) {
      continue;
    }
    made->Reset(tomUndefined);
    made->SetForeColor(look.coloured ? static_cast<LONG>(editor.formats[k].crTextColor)
                                     : LONG{tomAutoColor});
    made->SetBold(look.bold ? tomTrue : tomFalse);
    made->SetItalic(look.italic ? tomTrue : tomFalse);
    made->SetUnderline(tomFalse);
    editor.fonts[k] = made;
  }
  for (int k = 0; k < 3; ++k) {
    ITextFont* made = nullptr;
    if (SUCCEEDED(font->GetDuplicate(&made))) {
      made->Reset(tomUndefined);
      made->SetBackColor(
          k == 2 ? LONG{tomAutoColor}
                 : static_cast<LONG>(mark_colour(k == 0 ? MarkKind::kLine : MarkKind::kPair)));
      editor.backs[k] = made;
    }
  }
  font->Release();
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
  if (!follows(*editor)) {
    return;
  }
  // Mostly told already, with the caret's move that came first.
  if (editor->changing) {
    follow_change(control, *editor, selection(control));
  }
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
  const CaretPlace place{
      static_cast<std::size_t>(now.cpMax), text, editor->lines.start(line), [control] {
        const std::wstring all = window_text(control);
        return with_line_feeds(eight_bit_marked(
            std::u16string_view(reinterpret_cast<const char16_t*>(all.data()), all.size())));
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
