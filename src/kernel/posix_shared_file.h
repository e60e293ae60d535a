#pragma once

// The lifetime of a named object in the POSIX emulation, as on Windows: an
// object lives while some process holds it open. Each holder keeps a shared
// lock on the object's file, and a second one once the object is known to
// be set up; a guard lock serialises the slow steps of opening and closing.
// The last holder to close removes the file; a file whose holders all died
// is started afresh by the next opener. All are open-file-description locks,
// so they vanish with a process that dies holding them.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace quorlin::kernel {

inline constexpr off_t kHolderLockByte = 0;
inline constexpr off_t kSetUpLockByte = 1;
inline constexpr off_t kGuardLockByte = 2;
inline constexpr std::chrono::milliseconds kGuardLimit{2000};
// Our programs' turn: a lock on this byte of an object of this size.
inline constexpr off_t kTurnLockByte = 3;
inline constexpr std::size_t kTurnFileSize = 8;

struct SharedFile {
  int fd = -1;
  std::size_t size = 0;
  bool fresh = false;  // created now, or started afresh after its holders died
};

// Opens or creates `file_name` in the object folder for the current user
// only. A fresh file is sized to `fresh_size` bytes of zeros and handed to
// `initialise` while no other process can see it in use. `label` names the
// object in error messages. Throws KernelError, with the system's reason, on
// failure; refuses a symbolic link and a file owned by another user.
SharedFile open_shared_file(const std::string& file_name, const std::string& label,
                            std::size_t fresh_size, const std::function<void(int)>& initialise);

// Gives up this holder's hold; removes the file when it was the last.
void close_shared_file(int fd, const std::string& file_name) noexcept;

// Whether some process holds the object `file_name` open and set up; false
// when there is no such file, or nobody holds it, or it is not the user's.
bool shared_file_is_held(const std::string& file_name) noexcept;

// The file's path in the user's object folder; throws KernelError when the
// folder is not the user's alone.
std::string object_path(const std::string& file_name);

}  // namespace quorlin::kernel
