#pragma once

// The current user's notes on Windows: one small file each in the user's
// folder for temporary files, readable by the user alone, kept after every
// process has ended until taken.

#include <optional>
#include <string>

namespace quorlin::kernel {

// As Kernel::keep_note and Kernel::take_note: each throws KernelError when
// the note cannot be kept or read. A note is written under a name of its
// own and moved into place, which replaces whatever stood there (a link
// too) without writing through it. Only a plain file with one name, of
// that name, is read as a note; anything else there is replaced and
// removed, never deleted through, and that is said once on standard error.
void keep_win_note(const std::string& name, const std::string& text);
std::optional<std::string> take_win_note(const std::string& name);

}  // namespace quorlin::kernel
