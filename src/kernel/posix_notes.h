#pragma once

// The current user's notes in the POSIX emulation: one small file each in
// the user's object folder, kept after every process has ended until taken.

#include <optional>
#include <string>

namespace quorlin::kernel {

// As Kernel::keep_note and Kernel::take_note: each throws KernelError when
// the note cannot be kept or read; a file under the note's name that is not
// the user's own is never read as a note.
void keep_posix_note(const std::string& name, const std::string& text);
std::optional<std::string> take_posix_note(const std::string& name);

}  // namespace quorlin::kernel
