#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "app/file_store.h"
#include "app/state_file.h"
#include "base/system_reason.h"
#include "base/thousands.h"

namespace quorlin::app {
namespace {

using base::system_reason;

FileStamp stamp_of(const struct stat& info) {
  FileStamp stamp;
  // Nanoseconds since the epoch: 5 s and 20 ns give 5,000,000,020.
  stamp.changed =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  stamp.size = static_cast<std::uint64_t>(info.st_size);
  // Inode numbers repeat from one disk to another, so the device number is mixed in, moved up 40
  // bits. The result serves for comparison only.
  stamp.identity =
      static_cast<std::uint64_t>(info.st_ino) ^ (static_cast<std::uint64_t>(info.st_dev) << 40);
  return stamp;
}

// Closes the descriptor however the scope is left.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  int get() const { return fd_; }
  // Closes it now; the reason when that fails.
  int close() {
    const int result = ::close(fd_);
    // Cleared even when the close failed, so that the destructor cannot close a number the system
    // has since given to another file.
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// A link's file, so that a save writes the file and keeps the link. A
// link that names no file is refused: a plain file in its place would
// break it.
std::string followed(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
  if (real) {
    return real.get();
  }
  const int code = errno;
  struct stat info = {};
  if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    if (code == ELOOP) {
      throw FileError("it is a loop of links, which names no file; save it under another name");
    }
    char target[PATH_MAX] = {};
    const ssize_t size = readlink(path.c_str(), target, sizeof target - 1);
    throw FileError(
        "it is a link to " +
        (size > 0 ? std::string(target, static_cast<std::size_t>(size)) : std::string("a file")) +
        ", which is not there (" + system_reason(code) +
        "); make that file, or save under another name");
  }
  return path;
}

// Where a file's old bytes wait while it is written in place.
std::string copy_path_for(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::optional<std::string> kept = state_path(
      "saved/" + name + "." + std::to_string(getpid()) + "-" + std::to_string(std::time(nullptr)));
  if (!kept) {
    throw FileError(
        "it cannot be written by a new file and a rename here, and there is no state "
        "folder to keep its old bytes in while it is written in place (set HOME)");
  }
  return *kept;
}

FileStamp write_in_place(const std::string& target, std::string_view bytes) {
  const FileBytes old = read_file(target);
  const std::string copy = copy_path_for(target);
  try {
    write_state_file("a copy of " + target, copy, old.bytes);
  } catch (const std::runtime_error& error) {
    throw FileError(std::string(error.what()) + ", so it was not written in place");
  }
  const Descriptor fd(open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
  int code = fd.get() < 0 ? errno : 0;
  bool touched = false;
  for (std::size_t done = 0; code == 0 && done < bytes.size();) {
    const ssize_t wrote =
        pwrite(fd.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    touched = touched || wrote > 0;
    if (wrote < 0) {
      code = errno;
    } else {
      done += static_cast<std::size_t>(wrote);
    }
  }
  struct stat info = {};
  if (code == 0 && (ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0 ||
                    fsync(fd.get()) != 0 || fstat(fd.get(), &info) != 0)) {
    touched = true;
    code = errno;
  }
  if (code != 0) {
    if (!touched) {
      unlink(copy.c_str());
      throw FileError(system_reason(code));
    }
    throw FileError(system_reason(code) + "; its old text is kept in " + copy, false, copy);
  }
  unlink(copy.c_str());
  return stamp_of(info);
}

// Whether a new file moved into place would lose what the file is: its
// other names (hard links), or its owner.
bool rename_loses_identity(const struct stat& old) {
  return old.st_nlink > 1 || old.st_uid != geteuid();
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // "x.cos" gives ".", "/x.cos" gives "/" and "/home/a/x.cos" gives "/home/a".
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

FileBytes read_file(const std::string& path) {
  // Not blocking on a FIFO; a link is the user's way to name a file.
  const Descriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    throw FileError(system_reason(errno), errno == ENOENT);
  }
  struct stat info = {};
  if (fstat(fd.get(), &info) != 0) {
    throw FileError(system_reason(errno));
  }
  if (!S_ISREG(info.st_mode)) {
    throw FileError(S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a plain file");
  }
  if (static_cast<std::uint64_t>(info.st_size) > kLongestFile) {
    throw FileError("it is " + base::with_thousands(static_cast<std::size_t>(info.st_size)) +
                    " bytes long, more than the " + base::with_thousands(kLongestFile) +
                    " that the window opens");
  }
  FileBytes file;
  file.stamp = stamp_of(info);
  char buffer[65536];
  ssize_t got = 0;
  while ((got = ::read(fd.get(), buffer, sizeof buffer)) > 0) {
    file.bytes.append(buffer, static_cast<std::size_t>(got));
    if (file.bytes.size() > kLongestFile) {
      throw FileError("it grew past the " + base::with_thousands(kLongestFile) +
                      " bytes that the window opens while it was read");
    }
  }
  if (got < 0) {
    throw FileError(system_reason(errno));
  }
  return file;
}

std::optional<FileStamp> file_stamp(const std::string& path) {
  struct stat info = {};
  if (stat(path.c_str(), &info) != 0) {
    return std::nullopt;
  }
  return stamp_of(info);
}

FileStamp replace_file(const std::string& path, std::string_view bytes, FileAccess access) {
  const std::string target = access == FileAccess::kAsItWas ? followed(path) : path;
  struct stat old = {};
  const bool existed = access == FileAccess::kAsItWas && stat(target.c_str(), &old) == 0;
  if (existed && S_ISREG(old.st_mode) && rename_loses_identity(old)) {
    return write_in_place(target, bytes);
  }
  const std::string draft = target + ".quorlin-new-" + std::to_string(getpid());
  unlink(draft.c_str());
  Descriptor fd(open(draft.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     access == FileAccess::kUserOnly ? 0600 : 0666));
  if (fd.get() < 0) {
    const int code = errno;
    // A folder that may not be written, with a file in it that may be.
    if (existed && S_ISREG(old.st_mode) && (code == EACCES || code == EPERM) &&
        ::access(target.c_str(), W_OK) == 0) {
      return write_in_place(target, bytes);
    }
    throw FileError("could not make " + draft + " beside it: " + system_reason(code));
  }
  int code = 0;
  // The permissions the file had, as far as ours may give them.
  if (existed && fchmod(fd.get(), old.st_mode & 07777) != 0) {
    code = errno;
  }
  for (std::size_t done = 0; code == 0 && done < bytes.size();) {
    const ssize_t wrote = write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      code = errno;
    } else {
      done += static_cast<std::size_t>(wrote);
    }
  }
  struct stat info = {};
  if (code == 0 && (fsync(fd.get()) != 0 || fstat(fd.get(), &info) != 0)) {
    code = errno;
  }
  if (const int closed = fd.close(); code == 0) {
    code = closed;
  }
  if (code == 0 && rename(draft.c_str(), target.c_str()) != 0) {
    code = errno;
  }
  if (code != 0) {
    unlink(draft.c_str());
    throw FileError(system_reason(code));
  }
  // The move itself lasts through a crash once its folder is on the disk.
  if (const Descriptor folder(open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      folder.get() >= 0) {
    fsync(folder.get());
  }
  return stamp_of(info);
}

}  // namespace quorlin::app
