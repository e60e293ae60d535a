#include "kernel/posix_event.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <limits>

#include "kernel/posix_futex.h"
#include "kernel/posix_slots.h"

namespace quorlin::kernel {
namespace {

// A peer that shrinks the file wakes nobody; a waiter that may see a cut
// sleeps no longer than this at a time.
constexpr std::int64_t kCutCheckNs = 1'000'000'000;
// An answer often comes within tens of microseconds: a waiter that may run
// beside its setter first looks this long before it sleeps, since a sleep
// and a wake cost more than that on a virtual machine.
constexpr std::int64_t kSpinNs = 50'000;

WaiterSlot* first_waiting(EventState& state, std::uint32_t& word) {
  WaiterSlot* first = nullptr;
  std::uint64_t first_ticket = 0;
  for (WaiterSlot& slot : state.slots) {
    const std::uint32_t seen = U32(slot.word).load();
    if (state_of(seen) != kWaiting) {
      continue;
    }
    const std::uint64_t ticket = U64(slot.ticket).load();
    if (first == nullptr || ticket < first_ticket) {
      first = &slot;
      first_ticket = ticket;
      word = seen;
    }
  }
  return first;
}

bool any_waiting(EventState& state) {
  std::uint32_t word = 0;
  return first_waiting(state, word) != nullptr;
}

bool release(WaiterSlot& slot, std::uint32_t waiting) {
  if (!U32(slot.word).compare_exchange_strong(waiting, with_state(waiting, kReleased))) {
    return false;
  }
  futex_wake(&slot.word);
  return true;
}

// Releases the live waiter that came first, if any waits now. A waiter that
// sleeps is woken, and so certainly alive; one that was not asleep yet is
// asked whether it lives, and if it died its release is taken back.
bool release_one(EventState& state, Probe probe) {
  for (;;) {
    std::uint32_t word = 0;
    WaiterSlot* slot = first_waiting(state, word);
    if (slot == nullptr) {
      return false;
    }
    if (!U32(slot->word).compare_exchange_strong(word, with_state(word, kReleased))) {
      continue;
    }
    if (futex_wake(&slot->word) > 0 || owner_alive(state, *slot, probe)) {
      return true;
    }
    // Taken back only if the word still says released: a waiter that saw
    // its release and left already has it, and then no other waiter and no
    // signal may have it too.
    std::uint32_t released = with_state(word, kReleased);
    if (!U32(slot->word).compare_exchange_strong(released, with_state(word, kFree))) {
      return true;
    }
  }
}

void release_all(EventState& state) {
  for (WaiterSlot& slot : state.slots) {
    std::uint32_t word = U32(slot.word).load();
    while (state_of(word) == kWaiting && !release(slot, word)) {
      word = U32(slot.word).load();
    }
  }
}

// Fixed by the creator before any other process can see the event.
bool manual(const EventState& state) { return state.manual_reset != 0; }

bool take_signal(EventState& state) {
  std::uint32_t one = 1;
  return U32(state.signalled).compare_exchange_strong(one, 0);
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

void set_event_state(EventState& state, Probe probe) {
  if (manual(state)) {
    U32(state.signalled).store(1);
    release_all(state);
    return;
  }
  for (;;) {
    if (release_one(state, probe)) {
      return;
    }
    U32(state.signalled).store(1);
    // A waiter that registered just before the store may have looked at
    // the signal before it: take the signal back and release that waiter,
    // unless a waiter has taken the signal itself.
    if (!any_waiting(state) || !take_signal(state)) {
      return;
    }
  }
}

void pulse_event_state(EventState& state, Probe probe) {
  U32(state.signalled).store(0);
  if (manual(state)) {
    release_all(state);
  } else {
    release_one(state, probe);
  }
}

void reset_event_state(EventState& state) { U32(state.signalled).store(0); }

ArmedWait::ArmedWait(EventState& state, SlotClaim claim, Probe probe, const std::atomic<bool>* cut)
    : claim_(claim), cut_(cut) {
  if (claim.slot == nullptr) {
    return;
  }
  WaiterSlot& slot = *claim.slot;
  U64(slot.ticket).store(U64(state.next_ticket).fetch_add(1));
  waiting_word_ = with_state(U32(slot.word).load(), kWaiting);
  U32(slot.word).store(waiting_word_);
  waiting_ = true;
  // Registered first, then looked at the signal: a set either sees this
  // waiter or is seen by it.
  if (manual(state)) {
    released_ = U32(state.signalled).load() != 0;
    return;
  }
  if (take_signal(state)) {
    std::uint32_t waiting = waiting_word_;
    const bool released_as_well =
        !U32(slot.word).compare_exchange_strong(waiting, with_state(waiting, kReserved));
    waiting_ = released_as_well;
    released_ = true;
    leave();
    // Two releases came for one wait: the second belongs to someone else.
    if (released_as_well) {
      set_event_state(state, probe);
    }
  }
}

ArmedWait::~ArmedWait() { leave(); }

void ArmedWait::leave() {
  if (!waiting_) {
    return;
  }
  std::uint32_t word = U32(claim_.slot->word).load();
  while (!U32(claim_.slot->word).compare_exchange_weak(word, with_state(word, kReserved))) {
  }
  waiting_ = false;
}

WaitOutcome ArmedWait::finish(std::chrono::milliseconds limit) {
  if (!armed()) {
    return WaitOutcome::kFailed;
  }
  if (released_) {
    leave();
    return WaitOutcome::kSignalled;
  }
  const std::int64_t deadline = deadline_after(limit);
  const std::int64_t spin_until =
      may_run_beside_setter() ? std::min(monotonic_ns() + kSpinNs, deadline) : 0;
  std::uint32_t* word = &claim_.slot->word;
  for (;;) {
    // Loaded before the flag is read: a fault in this load is what marks a
    // cut mapping.
    const std::uint32_t seen = U32(*word).load();
    if (cut_ != nullptr && cut_->load()) {
      waiting_ = false;
      return WaitOutcome::kFailed;
    }
    if (state_of(seen) == kReleased) {
      leave();
      return WaitOutcome::kSignalled;
    }
    // Nothing but a release may change a waiting word: another program
    // wrote it, and waiting on would spin until the end of time.
    if (seen != waiting_word_) {
      waiting_ = false;
      return WaitOutcome::kFailed;
    }
    // Checked on every pass, so that stray wakes never stretch the wait.
    const std::int64_t now = monotonic_ns();
    if (now >= deadline) {
      std::uint32_t waiting = waiting_word_;
      if (U32(*word).compare_exchange_strong(waiting, with_state(waiting, kReserved))) {
        waiting_ = false;
        return WaitOutcome::kTimedOut;
      }
      continue;  // released at the last moment, or changed: seen on the next pass
    }
    if (now < spin_until) {
      sched_yield();
      continue;
    }
    futex_wait_until(
        word, waiting_word_,
        cut_ == nullptr || deadline - now <= kCutCheckNs ? deadline : now + kCutCheckNs);
  }
}

WaitOutcome try_wait_event_state(EventState& state) {
  const bool signalled = manual(state) ? U32(state.signalled).load() != 0 : take_signal(state);
  return signalled ? WaitOutcome::kSignalled : WaitOutcome::kTimedOut;
}

}  // namespace quorlin::kernel
