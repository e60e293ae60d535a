#include "kernel/posix_futex.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

namespace quorlin::kernel {

std::int64_t monotonic_ns() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Looking only delays a setter that has to share the waiter's processor.
// The answer is asked of the system every 100 ms at most per thread: a
// call on every wait costs more than a change of affinity is worth.
bool may_run_beside_setter() {
  constexpr std::int64_t kRecheckNs = 100'000'000;
  thread_local std::int64_t checked_at = 0;
  thread_local bool beside = false;
  const std::int64_t now = monotonic_ns();
  if (checked_at == 0 || now - checked_at >= kRecheckNs) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    beside = sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 1;
    checked_at = now;
  }
  return beside;
}

std::int64_t deadline_after(std::chrono::milliseconds limit) {
  const std::int64_t now = monotonic_ns();
  const std::int64_t limit_ms = std::max<std::int64_t>(limit.count(), 0);
  if (limit_ms >= (kNever - now) / 1'000'000) {
    return kNever;
  }
  return now + limit_ms * 1'000'000;
}

// Shared, never FUTEX_PRIVATE_FLAG: the word lives in a mapping that other
// processes see, and a private wake would never reach them.
void futex_wait_until(std::uint32_t* word, std::uint32_t expected, std::int64_t deadline_ns) {
  timespec deadline = {};
  deadline.tv_sec = static_cast<time_t>(deadline_ns / 1'000'000'000);
  deadline.tv_nsec = static_cast<long>(deadline_ns % 1'000'000'000);
  // FUTEX_WAIT_BITSET takes an absolute CLOCK_MONOTONIC deadline; any
  // return (wake, EAGAIN, EINTR, ETIMEDOUT) sends the caller round its loop.
  syscall(SYS_futex, word, FUTEX_WAIT_BITSET, expected, deadline_ns == kNever ? nullptr : &deadline,
          nullptr, FUTEX_BITSET_MATCH_ANY);
}

long futex_wake(std::uint32_t* word) {
  return syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace quorlin::kernel
