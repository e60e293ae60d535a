#pragma once

// One back-off for the locks that another process may hold: non-blocking
// tries, pausing 20 µs and doubling up to 1 ms, so that a stopped peer
// holding a lock delays us but never stalls us.

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace quorlin::kernel {

// Tries `attempt` until it succeeds or `limit` has passed; a try that fails
// for another reason than a lock held elsewhere (errno other than EAGAIN,
// EACCES or EINTR) ends it at once, with that errno. False when it never
// succeeded; errno is then ETIMEDOUT if the limit ran out.
template <typename Attempt>
bool retry_until(std::chrono::milliseconds limit, Attempt&& attempt) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::max(limit, std::chrono::milliseconds(0));
  long pause_ns = 20'000;
  while (!attempt()) {
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      errno = ETIMEDOUT;
      return false;
    }
    const timespec pause = {0, pause_ns};
    nanosleep(&pause, nullptr);
    pause_ns = std::min(pause_ns * 2, 1'000'000L);
  }
  return true;
}

}  // namespace quorlin::kernel
