#pragma once

// The Windows back end's one-line entry: an EDIT that hands its line on
// with Return and walks with Up and Down (toolkit/sheet.h, LineEntry).

#include <windows.h>

#include "toolkit/sheet.h"

namespace quorlin::toolkit {

// Makes the entry as a child of `parent`; throws std::runtime_error when
// the control cannot be made.
HWND make_line_entry(HWND parent, int id, LineEntry& entry);

}  // namespace quorlin::toolkit
