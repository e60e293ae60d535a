#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "link/background_process_posix.h"
#include "link/connection_keeper.h"

namespace quorlin::link {
namespace {

constexpr int kKeptStream = 3;

// In a child of a program that may have threads: system calls only.
[[noreturn]] void run_kept(net::Native stream, std::string_view tail) {
  if (static_cast<int>(stream) != kKeptStream) {
    ::dup2(static_cast<int>(stream), kKeptStream);
  }
  leave_the_program(1);
  finish_connection(static_cast<net::Native>(kKeptStream), tail, kKeeperLimit);
  ::_exit(0);
}

// A grandchild, so that nobody has to wait for it. The child says over a
// pipe whether it made one, as its exit status may be a tool's (valgrind's).
bool keep_in_process(net::Native stream, std::string_view tail) {
  int told[2];
  if (::pipe2(told, O_CLOEXEC) != 0) {
    return false;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(told[0]);
    const pid_t keeper = ::fork();
    if (keeper == 0) {
      ::close(told[1]);
      run_kept(stream, tail);
    }
    const char made = keeper > 0 ? 1 : 0;
    [[maybe_unused]] const ssize_t said = ::write(told[1], &made, 1);
    ::_exit(0);
  }
  ::close(told[1]);
  char made = 0;
  ssize_t got = 0;
  if (child > 0) {
    while ((got = ::read(told[0], &made, 1)) < 0 && errno == EINTR) {
    }
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  ::close(told[0]);
  return got == 1 && made == 1;
}

}  // namespace

void keep_until_engine_closes(net::Native stream, std::string tail) {
  if (keep_in_process(stream, tail)) {
    // The keeper holds the connection now; this only lets go of our copy.
    ::close(static_cast<int>(stream));
    return;
  }
  std::thread([stream, tail = std::move(tail)] {
    finish_connection(stream, tail, kKeeperLimit);
  }).detach();
}

}  // namespace quorlin::link
