/*
 * Reads standard input with plain read calls, repeating one that a signal interrupted; POSIX
 * streams need no switch to binary.
 */
#include <unistd.h>

#include <cerrno>

#include "bridge/stdio.h"

namespace quorlin::bridge {

void use_binary_stdio() {}

std::size_t read_some(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, buffer, size);
    if (got >= 0) {
      return static_cast<std::size_t>(got);
    }
    if (errno != EINTR) {
      return 0;
    }
  }
}

}  // namespace quorlin::bridge
