#pragma once

// Where the current user's objects live: a folder that only the user can
// reach, found from the user id alone so that every program finds the same.
// /dev/shm/quorlin-<uid> when it is the user's own folder of mode 0700,
// since once made it stays and so holds every later program to it; else
// /run/user/<uid> when it is the user's and open to nobody else; else
// /dev/shm/quorlin-<uid>, made with mode 0700. A /dev/shm/quorlin-<uid>
// that is anything else (another user's, not a folder, another mode) is
// never used: with /run/user/<uid> usable it is passed over, and otherwise
// refused with a KernelError that says whose it is and what to do.

#include <string>

namespace quorlin::kernel {

inline constexpr const char* kSharedMemory = "/dev/shm";

std::string object_directory();

// The user the folder was found for, whose alone the objects must be: the
// effective user id when the process first asked for the folder.
unsigned object_owner();

}  // namespace quorlin::kernel
