#pragma once

// The Windows back end's text editor: a rich edit that only ever takes plain
// text (a paste too), coloured through its LineColourer on the lines that
// changed, and on the lines it shows, with the colouring kept out of its
// undo; its marks as background colours; and its caret's moves told. Its
// lines never wrap, so that a line of the control is a line of the text.

#include <richedit.h>
#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/sheet.h"

namespace quorlin::toolkit {

// Makes the editor as a child of `parent`; throws std::runtime_error when
// the control cannot be made.
HWND make_code_editor(HWND parent, int id, TextEditor& editor);

// Whether `control` is such an editor.
bool is_code_editor(HWND control);

// What the parent hears of the editor: EN_CHANGE, and EN_SELCHANGE in a
// WM_NOTIFY.
void code_editor_changed(HWND control);
void code_editor_caret_moved(HWND control, CHARRANGE selection);

// Whether the text changed since the editor was made or last set
// unmodified; a flip is told to the sheet.
bool code_editor_modified(HWND control);
void set_code_editor_modified(HWND control, bool modified);

void set_code_caret(HWND control, std::size_t offset);
// Whether the caret is within the editor's visible lines.
bool caret_in_view(HWND control);
// Selects `range` (clamped to the text), in view, with the focus.
void select_code_range(HWND control, TextRange range);
void set_code_marks(HWND control, MarkKind kind, const std::vector<TextRange>& ranges);

}  // namespace quorlin::toolkit
