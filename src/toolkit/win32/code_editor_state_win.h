#pragma once

// What a code editor of the Win32 wing keeps between the rich edit's
// messages, and the small questions it asks of the control: shared by the
// editor's window procedure and its colouring.

#include <windows.h>

#include <richedit.h>
#include <richole.h>
#include <tom.h>

#include <cstddef>
#include <string>
#include <vector>

#include "toolkit/line_table.h"
#include "toolkit/sheet.h"

namespace quorlin::toolkit::win32 {

// ITextDocument's interface identifier, which the import libraries lack.
inline constexpr IID kTextDocument = {
    0x8CC497C0, 0xA1DF, 0x11CE, {0x80, 0x98, 0x00, 0xAA, 0x00, 0x47, 0xBE, 0x5D}};

inline constexpr LONG kNoState = -1;
// A line end's place among looks.
inline constexpr char kLineEndLook = '\r';
// The most changed lines coloured at once; more wait to be shown.
inline constexpr std::size_t kMostLinesColouredAtOnce = 64;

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
  // Enter's key broke the line; its character, to come, is not typed.
  bool return_taken = false;
  // The text of the line last changed, which the caret is told with.
  std::size_t known_line = static_cast<std::size_t>(-1);
  std::string known_text;
};

// Where a control keeps its editor; the rich edit itself uses its user data.
inline constexpr const wchar_t* kEditorProperty = L"QuorlinCodeEditor";

CodeEditor* editor_of(HWND control);

// Whether the editor needs its lines followed: to colour them, or to tell
// the caret's line.
bool follows(const CodeEditor& editor);

std::size_t line_count(HWND control);

// In characters, a line end one.
std::size_t text_length(HWND control);

CHARRANGE selection(HWND control);

void select(HWND control, LONG begin, LONG end);

// Characters [begin, end), each line ended by '\r'.
std::u16string native_range(HWND control, std::size_t begin, std::size_t end);

// The same as 8-bit text for the lexer.
std::string text_range(HWND control, std::size_t begin, std::size_t end);

std::string line_text(HWND control, const CodeEditor& editor, std::size_t line);

// Before the first format of a Quietly: the undo suspended, since only the
// user's edits can be undone.
void keep_out_of_undo(CodeEditor& editor);

// Before the selection moves to set a format: where it and the view were,
// once, to be put back.
void keep_selection(HWND control, CodeEditor& editor);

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

}  // namespace quorlin::toolkit::win32
