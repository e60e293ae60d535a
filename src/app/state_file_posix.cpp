#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <thread>

#include "app/file_store.h"
#include "app/state_file.h"
#include "base/system_reason.h"

namespace quorlin::app {
namespace {

using base::system_reason;

std::string folder_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Each missing folder on the way, for the user alone.
bool make_folders(const std::string& folder) {
  // The search starts at 1 to skip the leading slash, which would otherwise give an empty name.
  // For /a/b/c it makes /a and /a/b here, and /a/b/c after the loop.
  for (std::size_t at = folder.find('/', 1); at != std::string::npos;
       at = folder.find('/', at + 1)) {
    // A folder that exists already is left with the permissions it has; 0700 is for new ones.
    if (mkdir(folder.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST) {
      return false;
    }
  }
  return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// Why the state folder is not to be used, as the objects' folder is not:
// empty when it is the user's own private folder.
std::string why_folder_not_ours(const std::string& folder) {
  struct stat info = {};
  if (lstat(folder.c_str(), &info) != 0) {
    return errno == ENOENT ? std::string()
                           : "the state folder " + folder + " cannot be looked at (" +
                                 system_reason(errno) + ")";
  }
  if (S_ISLNK(info.st_mode)) {
    return "the state folder " + folder +
           " is a link, so it is not followed; remove the link, and Quorlin makes the folder";
  }
  if (!S_ISDIR(info.st_mode)) {
    return "the state folder " + folder + " is not a folder, so it is not used; remove it";
  }
  if (info.st_uid != geteuid()) {
    return "the state folder " + folder + " belongs to another user (uid " +
           std::to_string(info.st_uid) +
           "), so it is not used; ask that user or the system's administrator to remove it";
  }
  if ((info.st_mode & 07777) != 0700) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return "the state folder " + folder + " has the access rights " + mode +
           " instead of 0700, so it is not used; make it private (chmod 700 " + folder + ")";
  }
  return {};
}

std::string aside_name(const std::string& path) {
  return path + ".unreadable-" + std::to_string(std::time(nullptr));
}

}  // namespace

std::optional<std::string> state_path(const std::string& name) {
  const char* state = std::getenv("XDG_STATE_HOME");
  // A relative or empty value is passed over, as the path would then depend on the working
  // directory. With /s here, "recent" gives /s/quorlin/recent.
  if (state != nullptr && state[0] == '/') {
    return std::string(state) + "/quorlin/" + name;
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    return std::string(home) + "/.local/state/quorlin/" + name;
  }
  return std::nullopt;
}

namespace {

// Never lost: what cannot be read as ours is moved aside, a link or
// another's file too (the move neither follows nor opens it).
StateRead set_aside(const std::string& label, const std::string& path, const std::string& why) {
  const std::string aside = aside_name(path);
  StateRead read;
  // The text stays empty, so the caller starts afresh whether or not the move worked; the notice
  // tells which.
  read.notice =
      label + " " + path + " " + why +
      (rename(path.c_str(), aside.c_str()) == 0
           ? "; it was kept as " + aside + ", and a new one begins"
           : "; it was left as it is, and nothing is kept there (" + system_reason(errno) + ")");
  return read;
}

}  // namespace

StateRead read_state_file(const std::string& label, const std::string& path,
                          const std::function<bool(std::string_view)>& readable) {
  if (const std::string why = why_folder_not_ours(folder_of(path)); !why.empty()) {
    StateRead refused;
    refused.notice = label + " " + path + " was not read: " + why;
    return refused;
  }
  // Without following a link, and without blocking on a FIFO.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) {
      return {};
    }
    return set_aside(label, path, "could not be opened (" + system_reason(errno) + ")");
  }
  struct stat info = {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
      info.st_nlink != 1) {
    close(fd);
    return set_aside(label, path, "is not a plain file of yours, so it was not read");
  }
  std::string text;
  char buffer[65536];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  const int code = errno;
  close(fd);
  if (got < 0) {
    return set_aside(label, path, "could not be read (" + system_reason(code) + ")");
  }
  if (!readable(text)) {
    return set_aside(label, path, "is not in the form that Quorlin writes");
  }
  StateRead read;
  read.text = std::move(text);
  return read;
}

void write_state_file(const std::string& label, const std::string& path, const std::string& text) {
  const std::string folder = folder_of(path);
  if (!make_folders(folder)) {
    throw std::runtime_error("could not make the folder " + folder + " for " + label + ": " +
                             system_reason(errno));
  }
  if (const std::string why = why_folder_not_ours(folder); !why.empty()) {
    throw std::runtime_error("could not write " + label + " " + path + ": " + why);
  }
  try {
    replace_file(path, text, FileAccess::kUserOnly);
  } catch (const FileError& error) {
    throw std::runtime_error("could not write " + label + " " + path + ": " + error.what() +
                             "; the one there is unchanged");
  }
}

StateLock::StateLock(const std::string& label, const std::string& path) : handle_(-1) {
  const std::string folder = folder_of(path);
  const std::string lock = path + ".lock";
  std::string why;
  if (!make_folders(folder)) {
    why = system_reason(errno);
  } else if (why = why_folder_not_ours(folder); why.empty()) {
    const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      why = system_reason(errno);
    } else {
      // A window that stopped with it held must not stall this one for ever;
      // one that holds it again and again writes the file each time, so the
      // wait counts only the time in which the file has not changed.
      const auto patience = std::chrono::seconds(2);
      auto deadline = std::chrono::steady_clock::now() + patience;
      std::optional<FileStamp> last = file_stamp(path);
      while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
          why = system_reason(errno);
          break;
        }
        if (const std::optional<FileStamp> now = file_stamp(path); now != last) {
          last = now;
          deadline = std::chrono::steady_clock::now() + patience;
        } else if (std::chrono::steady_clock::now() >= deadline) {
          why = "another window of Quorlin holds it, and has not changed the file for " +
                std::to_string(patience.count()) + " seconds";
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (why.empty()) {
        handle_ = fd;
        return;
      }
      close(fd);
    }
  }
  throw std::runtime_error("could not take the lock " + lock + " for " + label + ": " + why);
}

StateLock::~StateLock() {
  if (handle_ >= 0) {
    close(static_cast<int>(handle_));
  }
}

}  // namespace quorlin::app
