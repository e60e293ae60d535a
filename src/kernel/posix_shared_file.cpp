#include "kernel/posix_shared_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>

#include "base/system_reason.h"
#include "kernel/kernel.h"
#include "kernel/posix_folder.h"
#include "kernel/posix_names.h"
#include "kernel/posix_retry.h"

namespace quorlin::kernel {

using base::system_reason;
namespace {

constexpr int kMaxOpenAttempts = 64;

[[noreturn]] void fail(const std::string& what, const std::string& label, const std::string& path,
                       int code) {
  throw KernelError(what + " " + label + " (" + path + "): " + system_reason(code));
}

bool lock_bytes(int fd, off_t first, off_t count, short type) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = first;
  lock.l_len = count;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool lock_byte(int fd, off_t byte, short type) { return lock_bytes(fd, byte, 1, type); }

// Whether another process holds the object as set up.
bool held_set_up_by_another(int fd) {
  struct flock probe = {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = kSetUpLockByte;
  probe.l_len = 1;
  return fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

// Both holds at once; converting the holder lock of an fcntl lock is atomic,
// so no opener ever sees the object unheld in between.
bool hold(int fd) { return lock_bytes(fd, kHolderLockByte, 2, F_RDLCK); }

bool take_guard(int fd) {
  return retry_until(kGuardLimit, [fd] { return lock_byte(fd, kGuardLockByte, F_WRLCK); });
}

void release_guard(int fd) { lock_byte(fd, kGuardLockByte, F_UNLCK); }

[[noreturn]] void refuse_foreign(const std::string& label, const std::string& path, uid_t owner) {
  throw KernelError(label + " (" + path + ") belongs to another user (uid " +
                    std::to_string(owner) + "), not to you (uid " + std::to_string(object_owner()) +
                    "), so it is not used; end that user's program or remove the file");
}

// Only a plain file of ours, open to nobody else and under one name, is
// used: anything else lets another user in, or lets a fresh start write
// over a file that is not the object.
void check_ours(const struct stat& info, const std::string& label, const std::string& path) {
  if (info.st_uid != object_owner()) {
    refuse_foreign(label, path, info.st_uid);
  }
  if (!S_ISREG(info.st_mode)) {
    throw KernelError(label + " (" + path + ") is not a regular file; remove it");
  }
  if ((info.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    throw KernelError(label + " (" + path + ") has the access rights " + mode +
                      ", which let other users in, so it is not used; end the program that made "
                      "it, or remove the file");
  }
  if (info.st_nlink > 1) {
    throw KernelError(label + " (" + path + ") has " + std::to_string(info.st_nlink) +
                      " names (hard links), so it may be another file, and it is not used; "
                      "remove it");
  }
}

[[noreturn]] void explain_open_failure(const std::string& label, const std::string& path,
                                       int code) {
  if (code == ELOOP) {
    throw KernelError(label + " (" + path +
                      ") is a symbolic link, which is never followed; remove the link");
  }
  struct stat info = {};
  if ((code == EACCES || code == EPERM) && lstat(path.c_str(), &info) == 0 &&
      info.st_uid != object_owner()) {
    refuse_foreign(label, path, info.st_uid);
  }
  fail("could not open", label, path, code);
}

// Returns -1 when the name vanished or appeared in between, so the caller
// tries again.
int open_or_create(const std::string& label, const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    return fd;
  }
  if (errno != ENOENT) {
    explain_open_failure(label, path, errno);
  }
  fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) {
      return -1;
    }
    explain_open_failure(label, path, errno);
  }
  // The umask may have taken bits away; it must not add any either.
  if (fchmod(fd, 0600) != 0) {
    const int code = errno;
    close(fd);
    unlink(path.c_str());
    fail("could not set the access rights of", label, path, code);
  }
  return fd;
}

class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  ~FdCloser() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Its pages are taken now: a sparse file would take them at first use, and
// a full /dev/shm would then kill the process with SIGBUS.
void start_afresh(int fd, std::size_t size, const std::string& label, const std::string& path,
                  const std::function<void(int)>& initialise) {
  if (ftruncate(fd, 0) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
    fail("could not size", label, path, errno);
  }
  if (size > 0) {
    const int code = posix_fallocate(fd, 0, static_cast<off_t>(size));
    if (code == ENOSPC) {
      // Nobody else holds it while it starts afresh, so nothing of it stays.
      unlink(path.c_str());
      const std::string folder = path.substr(0, path.rfind('/'));
      throw KernelError(
          "there is no room in " + folder + " for " + label + " (" + std::to_string(size) +
          " bytes); free some room there, or make it larger (see df -h " + folder + ")");
    }
    if (code != 0 && code != EOPNOTSUPP && code != EINVAL) {
      fail("could not reserve the memory of", label, path, code);
    }
  }
  initialise(fd);
}

}  // namespace

std::string object_path(const std::string& file_name) {
  return object_directory() + "/" + file_name;
}

SharedFile open_shared_file(const std::string& file_name, const std::string& label,
                            std::size_t fresh_size, const std::function<void(int)>& initialise) {
  const std::string path = object_path(file_name);
  for (int attempt = 0; attempt < kMaxOpenAttempts; ++attempt) {
    const int raw_fd = open_or_create(label, path);
    if (raw_fd < 0) {
      continue;
    }
    FdCloser fd(raw_fd);
    struct stat info = {};
    // The common case, a live object already set up by another holder,
    // needs no guard: holding it keeps it alive.
    if (held_set_up_by_another(raw_fd) && hold(raw_fd)) {
      if (fstat(raw_fd, &info) != 0) {
        fail("could not inspect", label, path, errno);
      }
      check_ours(info, label, path);
      if (info.st_nlink == 0) {
        continue;  // its last holder removed it just now
      }
      return SharedFile{fd.release(), static_cast<std::size_t>(info.st_size), false};
    }
    if (fstat(raw_fd, &info) != 0) {
      fail("could not inspect", label, path, errno);
    }
    check_ours(info, label, path);
    if (!take_guard(raw_fd)) {
      if (errno == ETIMEDOUT) {
        throw KernelError(label + " (" + path +
                          ") is kept locked by another process, which may be stopped; "
                          "end or continue that process and try again");
      }
      fail("could not lock", label, path, errno);
    }
    // A closer removed the name while we waited for the guard: this file is
    // gone for everyone else, so start over with the name.
    if (fstat(raw_fd, &info) != 0) {
      fail("could not inspect", label, path, errno);
    }
    if (info.st_nlink == 0) {
      continue;
    }
    SharedFile result;
    if (lock_byte(raw_fd, kHolderLockByte, F_WRLCK)) {
      start_afresh(raw_fd, fresh_size, label, path, initialise);
      result.fresh = true;
      result.size = fresh_size;
    } else {
      result.size = static_cast<std::size_t>(info.st_size);
    }
    if (!hold(raw_fd)) {
      fail("could not hold", label, path, errno);
    }
    release_guard(raw_fd);
    result.fd = fd.release();
    return result;
  }
  throw KernelError(label + " (" + path +
                    ") keeps vanishing while it is opened; another program is creating and "
                    "removing it in a loop");
}

void close_shared_file(int fd, const std::string& file_name) noexcept {
  // Without the guard we cannot know we are last; then the next opener finds
  // the file unheld and starts it afresh.
  if (take_guard(fd)) {
    // A failed upgrade leaves our shared lock as it was.
    if (lock_byte(fd, kHolderLockByte, F_WRLCK)) {
      unlink(object_path(file_name).c_str());
    }
  }
  close(fd);
}

bool shared_file_is_held(const std::string& file_name) noexcept {
  try {
    const int fd =
        ::open(object_path(file_name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      return false;
    }
    struct stat status = {};
    const bool ours =
        fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == object_owner();
    const bool held = ours && held_set_up_by_another(fd);
    ::close(fd);
    return held;
  } catch (const KernelError&) {
    return false;
  }
}

}  // namespace quorlin::kernel
