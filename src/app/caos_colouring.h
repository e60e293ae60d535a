#pragma once

// The input pane's CAOS: its lines coloured by the CAOS lexer, and the
// pair of flow words at the caret marked.

#include <cstddef>
#include <string_view>
#include <vector>

#include "toolkit/sheet.h"

namespace quorlin::app {

// A toolkit::LineColourer: each token of the line in its kind's style; a
// string that its line ends before its closing quote as a flaw. The state
// is 1 inside a byte string that an earlier line opened, else 0.
int colour_caos_line(std::string_view line, int state, std::vector<toolkit::StyledSpan>& spans);

// A toolkit::CaretCallback: marks the two words of a pair when the caret
// is at one of them, and clears the marks when it is not.
void mark_pair_at_caret(toolkit::Sheet& editor, const toolkit::Caret& caret);

}  // namespace quorlin::app
