#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "cli/input_bytes.h"

namespace quorlin::cli {

int InputBytes::next(const std::atomic<bool>& cancel) {
  while (at_ == size_) {
    if (cancel.load()) {
      return kCancelled;
    }
    const int fd = fileno(input_);
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, 50);
    if (ready < 0 && errno != EINTR) {
      return kFailed;
    }
    if (ready <= 0) {
      continue;
    }
    const ssize_t got = ::read(fd, buffer_, sizeof buffer_);
    if (got == 0) {
      return kEnd;
    }
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) {
        continue;
      }
      return kFailed;
    }
    at_ = 0;
    size_ = static_cast<std::size_t>(got);
  }
  return buffer_[at_++];
}

}  // namespace quorlin::cli
