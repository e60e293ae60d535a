#pragma once

// The Qt back end's one-line entry: a line edit that hands its line on with
// Return and walks with Up and Down (toolkit/sheet.h, LineEntry).

#include "toolkit/sheet.h"

class QLineEdit;

namespace quorlin::toolkit {

QLineEdit* make_line_entry_qt(LineEntry& entry);

}  // namespace quorlin::toolkit
