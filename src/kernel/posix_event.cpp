#include "kernel/posix_event.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>

namespace quorlin::kernel {
namespace {

using U32 = std::atomic_ref<std::uint32_t>;
using U64 = std::atomic_ref<std::uint64_t>;

std::int64_t monotonic_ns() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Shared, never FUTEX_PRIVATE_FLAG: the word lives in a mapping that other
// processes see, and a private wake would never reach them.
void futex_wait_until(std::uint32_t* word, std::uint32_t expected, std::int64_t deadline_ns) {
  timespec deadline = {};
  deadline.tv_sec = static_cast<time_t>(deadline_ns / 1'000'000'000);
  deadline.tv_nsec = static_cast<long>(deadline_ns % 1'000'000'000);
  // FUTEX_WAIT_BITSET takes an absolute CLOCK_MONOTONIC deadline; any
  // return (wake, EAGAIN, EINTR, ETIMEDOUT) sends the caller round its loop.
  syscall(SYS_futex, word, FUTEX_WAIT_BITSET, expected, &deadline, nullptr, FUTEX_BITSET_MATCH_ANY);
}

void futex_wake_all(std::uint32_t* word) {
  syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

void wake_waiters(EventState& state) {
  U32(state.wake_sequence).fetch_add(1, std::memory_order_seq_cst);
  futex_wake_all(&state.wake_sequence);
}

// A waiter may take a pulse's token only if the pulse came after it began
// to wait, which the generation it read on entry decides.
bool take_token(EventState& state, std::uint64_t entry_generation) {
  for (auto& slot : state.tokens) {
    std::uint64_t token = U64(slot).load(std::memory_order_acquire);
    if (token > entry_generation && U64(slot).compare_exchange_strong(token, 0)) {
      return true;
    }
  }
  return false;
}

bool released(EventState& state, std::uint64_t entry_generation) {
  if (U32(state.manual_reset).load(std::memory_order_relaxed) != 0) {
    return U32(state.signalled).load() != 0 || U64(state.generation).load() != entry_generation;
  }
  std::uint32_t expected = 1;
  return U32(state.signalled).compare_exchange_strong(expected, 0) ||
         take_token(state, entry_generation);
}

}  // namespace

void initialise_event(EventState& state, EventMode mode) {
  state = EventState{};
  state.magic = kEventMagic;
  state.version = kEventVersion;
  state.manual_reset = mode == EventMode::kManualReset ? 1 : 0;
}

bool is_event_state(const EventState& state) {
  return state.magic == kEventMagic && state.version == kEventVersion && state.manual_reset <= 1;
}

void set_event_state(EventState& state) {
  U32(state.signalled).store(1);
  U64(state.generation).fetch_add(1);
  wake_waiters(state);
}

void pulse_event_state(EventState& state) {
  U32(state.signalled).store(0);
  const std::uint64_t generation = U64(state.generation).fetch_add(1) + 1;
  if (U32(state.manual_reset).load(std::memory_order_relaxed) == 0) {
    U64(state.tokens[generation % kTokenSlots]).store(generation);
  }
  wake_waiters(state);
}

void reset_event_state(EventState& state) { U32(state.signalled).store(0); }

WaitOutcome wait_event_state(EventState& state, std::chrono::milliseconds limit) {
  const std::int64_t deadline =
      monotonic_ns() + std::chrono::duration_cast<std::chrono::nanoseconds>(limit).count();
  const std::uint64_t entry_generation = U64(state.generation).load();
  for (;;) {
    // Read before looking, so that a set or pulse after the look changes it
    // and the futex does not sleep through it.
    const std::uint32_t sequence = U32(state.wake_sequence).load();
    if (released(state, entry_generation)) {
      return WaitOutcome::kSignalled;
    }
    // Checked on every pass: a stream of wakes must not stretch the wait.
    if (monotonic_ns() >= deadline) {
      return WaitOutcome::kTimedOut;
    }
    futex_wait_until(&state.wake_sequence, sequence, deadline);
  }
}

}  // namespace quorlin::kernel
