// The current user's notes in the POSIX emulation: one small file each in
// the user's object folder. Only a plain file of the user's, mode 0600, with
// one name, is a note: anything else under a note's name (a link, a FIFO,
// another user's file) is never opened for writing, followed or read; the
// user's own is removed, and that is said once on standard error.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>

#include "base/system_reason.h"
#include "kernel/kernel.h"
#include "kernel/notes.h"
#include "kernel/posix_folder.h"
#include "kernel/posix_names.h"
#include "kernel/posix_shared_file.h"

namespace quorlin::kernel {
namespace {

using base::system_reason;

constexpr std::size_t kLongestNote = 256;

std::string note_path(const std::string& name) {
  return object_path(object_file_name(ObjectKind::kNote, name, object_owner()));
}

bool is_our_note(const struct stat& info) {
  return S_ISREG(info.st_mode) && info.st_uid == object_owner() && (info.st_mode & 07777) == 0600 &&
         info.st_nlink == 1;
}

// Something else stands at a note's place: the user's own is removed, said
// once a run, and another's is left; neither is ever read or followed.
void set_aside(const std::string& path, const struct stat& info) {
  if (info.st_uid != object_owner() || unlink(path.c_str()) != 0) {
    return;
  }
  static std::atomic<bool> told{false};
  if (!told.exchange(true)) {
    std::fprintf(stderr,
                 "quorlin: removed %s, which was not a note of Quorlin's (not a plain file of "
                 "yours, mode 0600, with one name); it was not read or followed\n",
                 path.c_str());
  }
}

// Written whole under a name of its own, then put in place by a rename,
// which replaces whatever stood there without opening or following it.
void keep_posix_note(const std::string& name, const std::string& text) {
  const std::string path = note_path(name);
  const std::string draft = path + ".draft-" + std::to_string(getpid());
  const int fd =
      open(draft.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) {
    throw KernelError("could not keep the note " + path + ": " + system_reason(errno));
  }
  struct stat info = {};
  const bool written = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && fchmod(fd, 0600) == 0 &&
                       write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  int code = errno;
  ::close(fd);
  if (written && rename(draft.c_str(), path.c_str()) == 0) {
    return;
  }
  code = written ? errno : code;
  unlink(draft.c_str());
  throw KernelError("could not keep the note " + path + ": " + system_reason(code));
}

std::optional<std::string> take_posix_note(const std::string& name) {
  const std::string path = note_path(name);
  // Without following a link, and without blocking on a FIFO.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int code = errno;
    struct stat info = {};
    if (code == ENOENT) {
      return std::nullopt;
    }
    if (lstat(path.c_str(), &info) == 0 && !is_our_note(info)) {
      set_aside(path, info);
      return std::nullopt;
    }
    throw KernelError("could not read the note " + path + ": " + system_reason(code));
  }
  struct stat info = {};
  std::optional<std::string> text;
  if (fstat(fd, &info) == 0 && is_our_note(info)) {
    char buffer[kLongestNote];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    text = std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    unlink(path.c_str());
  } else {
    set_aside(path, info);
  }
  ::close(fd);
  return text;
}

class PosixNotes final : public Notes {
 public:
  void keep_note(const std::string& name, const std::string& text) override {
    keep_posix_note(name, text);
  }
  std::optional<std::string> take_note(const std::string& name) override {
    return take_posix_note(name);
  }
};

}  // namespace

Notes& system_notes() {
  static PosixNotes notes;
  return notes;
}

}  // namespace quorlin::kernel
