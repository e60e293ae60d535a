#include <fcntl.h>
#include <unistd.h>

#include "kernel/posix_event.h"
#include "kernel/posix_slots.h"

namespace quorlin::kernel {
namespace {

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

bool owner_alive(const EventState& state, const WaiterSlot& slot, Probe probe) {
  const std::size_t index = index_of(state, &slot);
  if (probe.lent_slot != nullptr && probe.lent_slot->load() == static_cast<int>(index)) {
    return true;  // our own, and we live
  }
  struct flock lock = slot_lock(index, F_WRLCK);
  return probe.fd < 0 || fcntl(probe.fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
}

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

}  // namespace quorlin::kernel
