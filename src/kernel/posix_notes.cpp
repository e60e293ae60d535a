/*
 * Keeps a text in a file and hands it out once: keeping writes over what the note's file held,
 * taking reads it and then unlinks the file. Both build the same path from the name and
 * object_owner(), and check the owner and type on the open descriptor before they touch the
 * content.
 */
#include "kernel/posix_notes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/system_reason.h"
#include "kernel/kernel.h"
#include "kernel/posix_folder.h"
#include "kernel/posix_names.h"
#include "kernel/posix_shared_file.h"

namespace quorlin::kernel {

using base::system_reason;

void keep_posix_note(const std::string& name, const std::string& text) {
  const std::string path = object_path(object_file_name(ObjectKind::kNote, name, object_owner()));
  // Opened without O_TRUNC, since the owner is not known yet: a file that fails the check below
  // keeps its content.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    throw KernelError("could not keep the note " + path + ": " + system_reason(errno));
  }
  struct stat info = {};
  const bool ours = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == object_owner();
  // The order matters: an existing file loses any wider access rights before the new text goes in.
  const bool written = ours && fchmod(fd, 0600) == 0 && ftruncate(fd, 0) == 0 &&
                       write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // Saved here because close may set errno itself.
  const int code = errno;
  ::close(fd);
  if (!ours) {
    throw KernelError("the note " + path + " is not a file of yours; remove it");
  }
  if (!written) {
    throw KernelError("could not keep the note " + path + ": " + system_reason(code));
  }
}

// A note that is not a file of ours is no note of ours: nothing is taken.
std::optional<std::string> take_posix_note(const std::string& name) {
  const std::string path = object_path(object_file_name(ObjectKind::kNote, name, object_owner()));
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // No file simply means no note; any other failure is thrown.
    if (errno == ENOENT) {
      return std::nullopt;
    }
    throw KernelError("could not read the note " + path + ": " + system_reason(errno));
  }
  struct stat info = {};
  std::optional<std::string> text;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == object_owner()) {
    char buffer[256];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    text = std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    unlink(path.c_str());
  }
  ::close(fd);
  return text;
}

}  // namespace quorlin::kernel
