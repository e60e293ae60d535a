#pragma once

// The current user's notes in the POSIX emulation: one small file each in
// the user's object folder, kept after every process has ended until taken.

#include <optional>
#include <string>

namespace quorlin::kernel {

// As Kernel::keep_note and Kernel::take_note: each throws KernelError when
// the note cannot be kept or read. Only a plain file of the user's, mode
// 0600, with one name, is a note: anything else under a note's name (a
// link, a FIFO, another user's file) is never opened for writing, followed
// or read; the user's own is removed, and that is said once on standard
// error.
void keep_posix_note(const std::string& name, const std::string& text);
std::optional<std::string> take_posix_note(const std::string& name);

}  // namespace quorlin::kernel
