/*
 * The socket calls over POSIX: a descriptor travels as a Native, and errno becomes a Progress.
 * Connecting takes two steps: start_connect and, when that is pending, connect_result once
 * wait_ready reports the stream writable. last_reason reads errno, so it must be asked before
 * another call changes it.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "base/system_reason.h"
#include "link/socket_api.h"

namespace quorlin::link::net {
namespace {

int fd_of(Native stream) { return static_cast<int>(stream); }

Progress progress_of(int error) {
  switch (error) {
    case EAGAIN:
    // EINTR counts as pending too: an interrupted connect goes on in the background, and an
    // interrupted send or read can be tried again.
    case EINPROGRESS:
    case EINTR:
      return Progress::kPending;
    case ECONNREFUSED:
      return Progress::kRefused;
    case EPIPE:
    case ECONNRESET:
    case ECONNABORTED:
      return Progress::kClosed;
    default:
      return Progress::kFailed;
  }
}

}  // namespace

Native open_stream() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  return fd < 0 ? kInvalid : static_cast<Native>(fd);
}

Progress start_connect(Native stream, std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_of(stream), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    return Progress::kDone;
  }
  return progress_of(errno);
}

Progress connect_result(Native stream) {
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(fd_of(stream), SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
    return Progress::kFailed;
  }
  // SO_ERROR hands the failure over as a value and clears it; put in errno, it is what last_reason
  // then describes.
  errno = error;
  return error == 0 ? Progress::kDone : progress_of(error);
}

bool wait_ready(Native stream, bool for_writing, int ms) {
  pollfd entry{fd_of(stream), static_cast<short>(for_writing ? POLLOUT : POLLIN), 0};
  // Not 0 also covers -1, a poll that failed or was interrupted.
  return ::poll(&entry, 1, ms) != 0;
}

long send_some(Native stream, const char* data, std::size_t size, Progress& progress) {
  // Without MSG_NOSIGNAL, a send to a closed peer would raise SIGPIPE, which ends the process by
  // default.
  const ssize_t sent = ::send(fd_of(stream), data, size, MSG_NOSIGNAL);
  if (sent < 0) {
    progress = progress_of(errno);
    return -1;
  }
  return static_cast<long>(sent);
}

long receive_some(Native stream, char* data, std::size_t size, Progress& progress) {
  const ssize_t got = ::recv(fd_of(stream), data, size, 0);
  if (got < 0) {
    progress = progress_of(errno);
    return -1;
  }
  return static_cast<long>(got);
}

void close_stream(Native stream) noexcept { ::close(fd_of(stream)); }

std::string last_reason() { return base::system_reason(errno); }

}  // namespace quorlin::link::net
