#include "kernel/posix_event.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <limits>

namespace quorlin::kernel {
namespace {

using U32 = std::atomic_ref<std::uint32_t>;
using U64 = std::atomic_ref<std::uint64_t>;

// A slot's state, in the low three bits of its word; the bits above count
// its claims, so that a compare-and-swap never mistakes a new owner for an
// old one.
constexpr std::uint32_t kFree = 0;
constexpr std::uint32_t kWaiting = 1;
constexpr std::uint32_t kReleased = 2;
constexpr std::uint32_t kReserved = 3;  // a place's slot between its waits
constexpr std::uint32_t kClaiming = 4;  // its lock not yet taken: nobody may judge it dead

constexpr std::uint32_t state_of(std::uint32_t word) { return word & 7U; }
constexpr std::uint32_t with_state(std::uint32_t word, std::uint32_t state) {
  return (word & ~7U) | state;
}

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
// A peer that shrinks the file wakes nobody; a waiter that may see a cut
// sleeps no longer than this at a time.
constexpr std::int64_t kCutCheckNs = 1'000'000'000;
// An answer often comes within tens of microseconds: a waiter that may run
// beside its setter first looks this long before it sleeps, since a sleep
// and a wake cost more than that on a virtual machine.
constexpr std::int64_t kSpinNs = 50'000;

// Looking only delays a setter that has to share the waiter's processor.
bool may_run_beside_setter() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  return sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 1;
}

std::int64_t monotonic_ns() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// A limit too long to add to the clock waits for ever.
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

// The number of threads woken.
long futex_wake(std::uint32_t* word) {
  return syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

struct flock slot_lock(std::size_t slot, short type) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(kSlotLockBase) + static_cast<off_t>(slot);
  lock.l_len = 1;
  return lock;
}

std::size_t index_of(const EventState& state, const WaiterSlot* slot) {
  return static_cast<std::size_t>(slot - state.slots);
}

// A waiter holds its slot's byte for as long as its slot says it waits, so
// an unheld byte under a waiting slot means its owner died. When the check
// itself fails, the owner counts as alive: a lost pulse is worse than a slot
// kept a little longer.
bool owner_alive(const EventState& state, const WaiterSlot& slot, Probe probe) {
  const std::size_t index = index_of(state, &slot);
  if (probe.lent_slot != nullptr && probe.lent_slot->load() == static_cast<int>(index)) {
    return true;  // our own, and we live
  }
  struct flock lock = slot_lock(index, F_WRLCK);
  return probe.fd < 0 || fcntl(probe.fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
}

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
    std::uint32_t released = with_state(word, kReleased);
    U32(slot->word).compare_exchange_strong(released, with_state(word, kFree));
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

// Gives back the slots whose owners died, so that deaths never use them up.
void reclaim_dead(EventState& state, Probe probe) {
  for (WaiterSlot& slot : state.slots) {
    std::uint32_t word = U32(slot.word).load();
    const std::uint32_t held = state_of(word);
    if (held != kFree && held != kClaiming && !owner_alive(state, slot, probe)) {
      U32(slot.word).compare_exchange_strong(word, with_state(word, kFree));
    }
  }
}

WaiterSlot* claim_slot(EventState& state, int lock_fd, std::atomic<int>* lent_slot) {
  for (WaiterSlot& slot : state.slots) {
    std::uint32_t word = U32(slot.word).load();
    if (state_of(word) != kFree) {
      continue;
    }
    // Each claim counts up, so that a compare-and-swap meant for the last
    // owner of the slot never succeeds on the next.
    const std::uint32_t claimed = ((word >> 3) + 1) << 3 | kClaiming;
    if (!U32(slot.word).compare_exchange_strong(word, claimed)) {
      continue;
    }
    struct flock lock = slot_lock(index_of(state, &slot), F_WRLCK);
    if (fcntl(lock_fd, F_OFD_SETLK, &lock) != 0) {
      U32(slot.word).store(with_state(claimed, kFree));
      continue;
    }
    if (lent_slot != nullptr) {
      lent_slot->store(static_cast<int>(index_of(state, &slot)));
    }
    U32(slot.word).store(with_state(claimed, kReserved));
    return &slot;
  }
  return nullptr;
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

WaiterPlace reserve_place(EventState& state, int lock_fd, std::atomic<int>* lent_slot,
                          Probe probe) {
  if (lock_fd < 0) {
    return WaiterPlace{};
  }
  WaiterSlot* slot = claim_slot(state, lock_fd, lent_slot);
  if (slot == nullptr) {
    reclaim_dead(state, probe);
    slot = claim_slot(state, lock_fd, lent_slot);
  }
  return WaiterPlace{lock_fd, lent_slot != nullptr, slot};
}

void give_back_place(WaiterPlace place, std::atomic<int>* lent_slot) noexcept {
  if (place.slot == nullptr) {
    if (!place.lent && place.lock_fd >= 0) {
      close(place.lock_fd);
    }
    return;
  }
  const std::uint32_t reserved = U32(place.slot->word).load();
  // An own descriptor's lock goes before the slot is free. A lent one's
  // stays until the handle closes it, which saves a call: a claimer that
  // finds the slot free but locked only passes it by.
  if (!place.lent) {
    close(place.lock_fd);
  }
  std::uint32_t expected = reserved;
  U32(place.slot->word).compare_exchange_strong(expected, with_state(reserved, kFree));
  if (place.lent && lent_slot != nullptr) {
    lent_slot->store(-1);
  }
}

ArmedWait::ArmedWait(EventState& state, WaiterPlace place, Probe probe,
                     const std::atomic<bool>* cut)
    : place_(place), cut_(cut) {
  if (place.slot == nullptr) {
    return;
  }
  WaiterSlot& slot = *place.slot;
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
  std::uint32_t word = U32(place_.slot->word).load();
  while (!U32(place_.slot->word).compare_exchange_weak(word, with_state(word, kReserved))) {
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
  std::uint32_t* word = &place_.slot->word;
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
    // Checked on every pass, so that stray wakes never stretch the wait.
    const std::int64_t now = monotonic_ns();
    if (now >= deadline) {
      std::uint32_t waiting = waiting_word_;
      if (U32(*word).compare_exchange_strong(waiting, with_state(waiting, kReserved))) {
        waiting_ = false;
        return WaitOutcome::kTimedOut;
      }
      continue;  // released at the last moment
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
