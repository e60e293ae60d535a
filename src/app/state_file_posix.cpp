/*
 * Reads and writes one small state file whole, on POSIX systems. state_path picks the place from
 * the environment, read_state_file gives back text or a notice, and write_state_file makes the
 * folder and hands the bytes to replace_file. A refused read goes through set_aside, which moves
 * the file out of the way so that a later write does not replace it. Nothing is kept between
 * calls: each works from the label and path it is given.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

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
  // Without following a link, and without blocking on a FIFO.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // No file is the usual first run, so it gives empty text and no notice. A link fails to open
    // because of O_NOFOLLOW and goes on to be set aside.
    if (errno == ENOENT) {
      return {};
    }
    return set_aside(label, path, "could not be opened (" + system_reason(errno) + ")");
  }
  struct stat info = {};
  // Asked of the open descriptor and not of the path, so the file tested is the file read. A link
  // count other than 1 means that the file also has another name, or none.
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
  // Kept before close, which may change errno.
  const int code = errno;
  close(fd);
  if (got < 0) {
    return set_aside(label, path, "could not be read (" + system_reason(code) + ")");
  }
  // Judged on the whole text, and an empty file is put to the test too.
  if (!readable(text)) {
    return set_aside(label, path, "is not in the form that Quorlin writes");
  }
  StateRead read;
  read.text = std::move(text);
  return read;
}

void write_state_file(const std::string& label, const std::string& path, const std::string& text) {
  const std::string folder = folder_of(path);
  // Folders made before a later failure stay.
  if (!make_folders(folder)) {
    throw std::runtime_error("could not make the folder " + folder + " for " + label + ": " +
                             system_reason(errno));
  }
  try {
    // A FileError becomes the std::runtime_error that the header promises, with the label and path
    // added.
    replace_file(path, text, FileAccess::kUserOnly);
  } catch (const FileError& error) {
    throw std::runtime_error("could not write " + label + " " + path + ": " + error.what() +
                             "; the one there is unchanged");
  }
}

}  // namespace quorlin::app
