#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "link/background_process_posix.h"
#include "link/connection_keeper.h"
#include "link/send_guard.h"

namespace quorlin::link {
namespace {

constexpr int kGuardedStream = 3;
constexpr int kToldBy = 4;
constexpr int kAboveBoth = 10;

// In a child of a program that may have threads: system calls only. The
// one byte on `told` lets the guard go; its end without it means
// that the program has gone, however it went.
[[noreturn]] void run_guard(int stream, int told, std::string_view tail) {
  // Out of the way first, so that neither dup2 below closes the other.
  const int high_stream = ::fcntl(stream, F_DUPFD, kAboveBoth);
  const int high_told = ::fcntl(told, F_DUPFD, kAboveBoth);
  if (high_stream < 0 || high_told < 0) {
    ::_exit(1);
  }
  ::dup2(high_stream, kGuardedStream);
  ::dup2(high_told, kToldBy);
  leave_the_program(2);
  char word = 0;
  ssize_t got = 0;
  while ((got = ::read(kToldBy, &word, 1)) < 0 && errno == EINTR) {
  }
  if (got == 1) {
    ::_exit(0);
  }
  finish_connection(static_cast<net::Native>(kGuardedStream), tail, kKeeperLimit);
  ::_exit(0);
}

}  // namespace

SendGuard::SendGuard(SendGuard&& other) noexcept
    : told_(std::exchange(other.told_, -1)), pid_(std::exchange(other.pid_, -1)) {}

SendGuard& SendGuard::operator=(SendGuard&& other) noexcept {
  if (this != &other) {
    release();
    told_ = std::exchange(other.told_, -1);
    pid_ = std::exchange(other.pid_, -1);
  }
  return *this;
}

SendGuard::~SendGuard() { release(); }

bool SendGuard::start(net::Native stream, std::string_view tail) {
  release();
  // A socket pair, not a pipe: a guard that has gone raises no SIGPIPE here.
  int told[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, told) != 0) {
    return false;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    run_guard(static_cast<int>(stream), told[0], tail);
  }
  ::close(told[0]);
  if (child < 0) {
    ::close(told[1]);
    return false;
  }
  told_ = told[1];
  pid_ = child;
  return true;
}

void SendGuard::release() noexcept {
  if (pid_ <= 0) {
    return;
  }
  const char go = 1;
  while (::send(told_, &go, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
  ::close(told_);
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  told_ = -1;
  pid_ = -1;
}

}  // namespace quorlin::link
