#pragma once

// The waiter slots of an event's file (posix_event.h), as the event's
// operations and its claims share them: a slot's word, its lock, and
// whether its owner lives.

#include <fcntl.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "kernel/posix_event.h"

namespace quorlin::kernel {

using U32 = std::atomic_ref<std::uint32_t>;
using U64 = std::atomic_ref<std::uint64_t>;

// A slot's state, in the low three bits of its word; the bits above count
// its claims, so that a compare-and-swap never mistakes a new owner for an
// old one.
inline constexpr std::uint32_t kFree = 0;
inline constexpr std::uint32_t kWaiting = 1;
inline constexpr std::uint32_t kReleased = 2;
inline constexpr std::uint32_t kReserved = 3;  // a claim's slot between its waits
inline constexpr std::uint32_t kClaiming = 4;  // its lock not yet taken: nobody may judge it dead

constexpr std::uint32_t state_of(std::uint32_t word) { return word & 7U; }
constexpr std::uint32_t with_state(std::uint32_t word, std::uint32_t state) {
  return (word & ~7U) | state;
}

inline struct flock slot_lock(std::size_t slot, short type) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(kSlotLockBase) + static_cast<off_t>(slot);
  lock.l_len = 1;
  return lock;
}

inline std::size_t index_of(const EventState& state, const WaiterSlot* slot) {
  return static_cast<std::size_t>(slot - state.slots);
}

// A waiter holds its slot's byte for as long as its slot says it waits, so
// an unheld byte under a waiting slot means its owner died. When the check
// itself fails, the owner counts as alive: a lost pulse is worse than a slot
// kept a little longer.
bool owner_alive(const EventState& state, const WaiterSlot& slot, Probe probe);

}  // namespace quorlin::kernel
