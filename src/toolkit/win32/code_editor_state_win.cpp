#include "toolkit/win32/code_editor_state_win.h"

#include "toolkit/text_codec.h"

namespace quorlin::toolkit::win32 {

CodeEditor* editor_of(HWND control) {
  return static_cast<CodeEditor*>(GetPropW(control, kEditorProperty));
}

bool follows(const CodeEditor& editor) {
  return editor.sheet->colourer() || editor.sheet->caret_moved();
}

std::size_t line_count(HWND control) {
  return static_cast<std::size_t>(SendMessageW(control, EM_GETLINECOUNT, 0, 0));
}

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

std::string text_range(HWND control, std::size_t begin, std::size_t end) {
  return eight_bit_marked(native_range(control, begin, end));
}

std::string line_text(HWND control, const CodeEditor& editor, std::size_t line) {
  return line == editor.known_line
             ? editor.known_text
             : text_range(control, editor.lines.start(line), editor.lines.end(line));
}

void keep_out_of_undo(CodeEditor& editor) {
  if (!editor.suspended && editor.document != nullptr) {
    editor.suspended = true;
    editor.document->Undo(tomSuspend, nullptr);
  }
}

void keep_selection(HWND control, CodeEditor& editor) {
  if (!editor.moved) {
    editor.moved = true;
    editor.kept_selection = selection(control);
    SendMessageW(control, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&editor.kept_scroll));
  }
}

}  // namespace quorlin::toolkit::win32
