#include "link/background_process_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <initializer_list>

namespace quorlin::link {

void leave_the_program(int kept) noexcept {
  ::setsid();
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT}) {
    ::sigaction(number, &ignore, nullptr);
  }
  const int nothing = ::open("/dev/null", O_RDWR);
  for (int fd = 0; fd <= STDERR_FILENO; ++fd) {
    ::dup2(nothing, fd);
  }
  const int first_closed = STDERR_FILENO + 1 + kept;
  if (::close_range(static_cast<unsigned>(first_closed), ~0U, 0) != 0) {
    for (int fd = first_closed; fd < 65536; ++fd) {
      ::close(fd);
    }
  }
}

}  // namespace quorlin::link
