#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "kernel/processes.h"

namespace quorlin::kernel {
namespace {

class PosixProcesses final : public Processes {
 public:
  // A pidfd is readable once the process has ended, even before it is
  // reaped, which kill(pid, 0) cannot tell.
  bool process_has_ended(std::uint32_t id) noexcept override {
    const auto pid = static_cast<pid_t>(id);
    if (pid <= 0) {
      return false;
    }
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
      return errno == ESRCH || (errno == ENOSYS && kill(pid, 0) != 0 && errno == ESRCH);
    }
    pollfd entry{fd, POLLIN, 0};
    const bool ended = poll(&entry, 1, 0) > 0;
    ::close(fd);
    return ended;
  }
};

}  // namespace

Processes& system_processes() {
  static PosixProcesses processes;
  return processes;
}

}  // namespace quorlin::kernel
