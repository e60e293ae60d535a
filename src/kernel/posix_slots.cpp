#include <fcntl.h>
#include <unistd.h>

#include "kernel/posix_event.h"
#include "kernel/posix_slots.h"

namespace quorlin::kernel {
namespace {

void unlock_slot(int fd, std::size_t index) {
  struct flock lock = slot_lock(index, F_UNLCK);
  fcntl(fd, F_OFD_SETLK, &lock);
}

// A claimer takes its slot's lock right after marking the slot claiming;
// one that died between the two left a mark that nobody else would clear.
// Whoever takes the lock may clear it: a claimer that lives and comes to
// its lock later finds it taken, or its mark gone, and passes the slot by.
void reclaim_stuck_claim(EventState& state, WaiterSlot& slot, std::uint32_t word, Probe probe) {
  const std::size_t index = index_of(state, &slot);
  if (probe.fd < 0 ||
      (probe.lent_slot != nullptr && probe.lent_slot->load() == static_cast<int>(index))) {
    return;
  }
  struct flock lock = slot_lock(index, F_WRLCK);
  if (fcntl(probe.fd, F_OFD_SETLK, &lock) != 0) {
    return;  // its claimer lives, and has its lock
  }
  U32(slot.word).compare_exchange_strong(word, with_state(word, kFree));
  unlock_slot(probe.fd, index);
}

// Gives back the slots whose owners died, so that deaths never use them up.
void reclaim_dead(EventState& state, Probe probe) {
  for (WaiterSlot& slot : state.slots) {
    std::uint32_t word = U32(slot.word).load();
    const std::uint32_t held = state_of(word);
    if (held == kClaiming) {
      reclaim_stuck_claim(state, slot, word, probe);
    } else if (held != kFree && !owner_alive(state, slot, probe)) {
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
    // Both ends of the claim are compare-and-swaps: a claim left too long
    // may have been cleared as a dead one's (reclaim_stuck_claim).
    struct flock lock = slot_lock(index_of(state, &slot), F_WRLCK);
    if (fcntl(lock_fd, F_OFD_SETLK, &lock) != 0) {
      std::uint32_t expected = claimed;
      U32(slot.word).compare_exchange_strong(expected, with_state(claimed, kFree));
      continue;
    }
    if (lent_slot != nullptr) {
      lent_slot->store(static_cast<int>(index_of(state, &slot)));
    }
    std::uint32_t expected = claimed;
    if (!U32(slot.word).compare_exchange_strong(expected, with_state(claimed, kReserved))) {
      if (lent_slot != nullptr) {
        lent_slot->store(-1);
      }
      unlock_slot(lock_fd, index_of(state, &slot));
      continue;
    }
    return &slot;
  }
  return nullptr;
}

}  // namespace

bool owner_alive(const EventState& state, const WaiterSlot& slot, Probe probe) {
  const std::size_t index = index_of(state, &slot);
  if (probe.lent_slot != nullptr && probe.lent_slot->load() == static_cast<int>(index)) {
    return true;  // our own, and we live
  }
  struct flock lock = slot_lock(index, F_WRLCK);
  return probe.fd < 0 || fcntl(probe.fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
}

SlotClaim claim_slot(EventState& state, int lock_fd, std::atomic<int>* lent_slot, Probe probe) {
  if (lock_fd < 0) {
    return SlotClaim{};
  }
  WaiterSlot* slot = claim_slot(state, lock_fd, lent_slot);
  if (slot == nullptr) {
    reclaim_dead(state, probe);
    slot = claim_slot(state, lock_fd, lent_slot);
  }
  return SlotClaim{lock_fd, lent_slot != nullptr, slot};
}

void give_back_claim(SlotClaim claim, std::atomic<int>* lent_slot) noexcept {
  if (claim.slot == nullptr) {
    if (!claim.lent && claim.lock_fd >= 0) {
      close(claim.lock_fd);
    }
    return;
  }
  const std::uint32_t reserved = U32(claim.slot->word).load();
  // An own descriptor's lock goes before the slot is free. A lent one's
  // stays until the handle closes it, which saves a call: a claimer that
  // finds the slot free but locked only passes it by.
  if (!claim.lent) {
    close(claim.lock_fd);
  }
  std::uint32_t expected = reserved;
  U32(claim.slot->word).compare_exchange_strong(expected, with_state(reserved, kFree));
  if (claim.lent && lent_slot != nullptr) {
    lent_slot->store(-1);
  }
}

}  // namespace quorlin::kernel
