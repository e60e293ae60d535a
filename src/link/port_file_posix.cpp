/*
 * Reads the start of a small file through one descriptor, so the kind check and the reading
 * concern the same file even if the path is replaced meanwhile.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/system_reason.h"
#include "link/exchange_error.h"
#include "link/port_file.h"

namespace quorlin::link {
namespace {

[[noreturn]] void refuse(const std::string& path, const std::string& why) {
  throw ExchangeError(ErrorKind::kOther, "the engine's port file " + path + why);
}

}  // namespace

std::optional<std::string> read_small_file(const std::string& path, std::size_t most) {
  // Without waiting: a pipe put there would block an open for reading.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    // ENOTDIR means that a parent in the path is not a folder, so there is no such file either.
    if (errno == ENOENT || errno == ENOTDIR) {
      return std::nullopt;
    }
    refuse(path, " could not be read: " + base::system_reason(errno));
  }
  struct stat info = {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    refuse(path, " is not a file; remove it, and start the engine again, or give --tcp=PORT");
  }
  std::string text(most, '\0');
  std::size_t got = 0;
  // One read may return fewer bytes than asked, so it goes on until `most` or the end of the file.
  while (got < most) {
    const ssize_t read = ::read(fd, text.data() + got, most - got);
    if (read < 0 && errno == EINTR) {
      continue;
    }
    if (read < 0) {
      // Kept before close, which may change errno.
      const int error = errno;
      ::close(fd);
      refuse(path, " could not be read: " + base::system_reason(error));
    }
    if (read == 0) {
      break;
    }
    got += static_cast<std::size_t>(read);
  }
  ::close(fd);
  text.resize(got);
  return text;
}

}  // namespace quorlin::link
