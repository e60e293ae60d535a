#pragma once

// The Qt back end's text editor, the same few verbs as the Win32 one's
// (toolkit/win32/code_editor_win.h): a plain-text editor coloured by a
// syntax highlighter block by block (text_styles_qt.h) where the sheet has
// a colourer, its caret's moves and its modified flag told to the sheet,
// its whole text replaced in one step that Ctrl+Z takes back, and its marks
// as extra selections.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/sheet.h"

class QPlainTextEdit;

namespace quorlin::toolkit {

QPlainTextEdit* make_code_editor_qt(TextGadget& text, bool modified);

// The text as 8-bit characters; throws TextNotEightBit.
std::string editor_text_qt(const QPlainTextEdit& editor);

// In one step that Ctrl+Z takes back when `undoable`; the editor is then
// modified.
void set_editor_text_qt(QPlainTextEdit& editor, std::string_view text, bool undoable);

void set_caret_qt(QPlainTextEdit& editor, std::size_t offset);
void show_marks_qt(QPlainTextEdit& editor, const std::vector<TextRange>& lines,
                   const std::vector<TextRange>& pairs);

}  // namespace quorlin::toolkit
