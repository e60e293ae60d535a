#pragma once

// The colours of a Win32 code editor's text: each line's looks set from
// the sheet's colourer, only where they differ and only for the lines in
// view, and each line's state followed through changes.

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "toolkit/line_table.h"
#include "toolkit/text_looks.h"
#include "toolkit/win32/code_editor_state_win.h"

namespace quorlin::toolkit::win32 {

bool is_dark(COLORREF colour);

COLORREF colour_of(std::uint32_t rgb);

CHARFORMAT2W format_of(TextStyle style, bool dark);

LONG state_before(const CodeEditor& editor, std::size_t line);

// Formats [begin, end) in `style`: through a text range where the control
// has one, since a selection of a range costs Wine's rich edit a walk over
// the whole text and a repaint each time.
void format_range(HWND control, CodeEditor& editor, std::size_t begin, std::size_t end,
                  TextStyle style);

void colour_line(HWND control, CodeEditor& editor, std::size_t line, std::string_view text);

// The lines in view, first and last.
std::pair<std::size_t, std::size_t> shown_lines(HWND control, const CodeEditor& editor);

void colour_shown(HWND control, CodeEditor& editor);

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
                    LONG entering);

// The table and the states made afresh from the whole text, when a change
// could not be followed.
void start_over(HWND control, CodeEditor& editor);

COLORREF mark_colour(MarkKind kind);

// The looks of `lines`, each line's followed by kLineEndLook but the last
// line's; unknown for a line never coloured.
std::string looks_of(const CodeEditor& editor, LineTable::Lines lines);

// Lines `gone` are now `made` lines, which read `text` and have `looks`
// (both with their line ends).
void replace_lines(CodeEditor& editor, LineTable::Lines gone, std::size_t made,
                   const std::string& looks, std::u16string_view text);

// A text font for each style that sets only its look. Without them, or
// for a look that a text font cannot give (a wavy underline), formats go
// through the selection.
void make_fonts(CodeEditor& editor);

}  // namespace quorlin::toolkit::win32
