#pragma once

// The monotonic clock in nanoseconds, and the futex calls of our events,
// on words in mappings that other processes share.

#include <chrono>
#include <cstdint>
#include <limits>

namespace quorlin::kernel {

inline constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

std::int64_t monotonic_ns();

// The deadline `limit` from now; kNever for a limit too long to add to the
// clock. A negative limit counts as 0.
std::int64_t deadline_after(std::chrono::milliseconds limit);

// Sleeps while `*word` holds `expected`, until `deadline_ns` (kNever: no
// end); any wake, a changed word, a signal or the deadline returns, so
// the caller loops on its own condition.
void futex_wait_until(std::uint32_t* word, std::uint32_t expected, std::int64_t deadline_ns);

// Wakes every thread asleep on `word`; returns how many woke.
long futex_wake(std::uint32_t* word);

// Whether this thread may run on more than one processor, so that a setter
// may run beside it while it looks.
bool may_run_beside_setter();

}  // namespace quorlin::kernel
