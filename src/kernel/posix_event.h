#pragma once

// A named event's state as it lies in its shared file, and the operations on
// it, with the semantics of Windows events. Every waiter registers in a slot
// of the file, and a set or pulse decides at that moment which registered
// waiters it releases. No lock is held across processes: a slot's owner
// keeps a lock on one byte of the file while it waits, so that a waiter that
// died is told apart from a live one. The layout is documented in
// docs/posix-objects.md; keep the two in step.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "kernel/kernel.h"

namespace quorlin::kernel {

inline constexpr std::uint32_t kEventMagic = 0x54564551;  // "QEVT" in little-endian bytes
inline constexpr std::uint32_t kEventVersion = 2;
inline constexpr std::size_t kWaiterSlots = 128;
// Slot k's owner holds a lock on this byte plus k while it waits.
inline constexpr long kSlotLockBase = 64;

struct WaiterSlot {
  std::uint32_t word;  // futex word: claim count << 3 | the slot's state
  std::uint32_t reserved;
  std::uint64_t ticket;  // the order of arrival, for first come, first released
};

struct EventState {
  std::uint32_t magic;
  std::uint32_t version;
  std::uint32_t manual_reset;  // 0 auto-reset, 1 manual-reset
  std::uint32_t signalled;     // 0 or 1
  std::uint64_t next_ticket;
  std::uint32_t reserved[10];
  WaiterSlot slots[kWaiterSlots];
};

inline constexpr std::size_t kEventFileSize = 4096;
static_assert(offsetof(EventState, slots) == 64);
static_assert(sizeof(EventState) <= kEventFileSize);

// How a handle asks whether a slot's owner lives: through its own
// descriptor `fd`, whose own locks it cannot see, so it is also told the
// slot it locked through that descriptor, if any (`lent_slot`, or -1).
struct Probe {
  int fd = -1;
  const std::atomic<int>* lent_slot = nullptr;
};

// A waiter's claim in an event: a slot of the event's file, reserved for as
// long as the claim is kept, whose byte is locked through `lock_fd`, so
// that every other open file description sees the lock. The descriptor is
// the claim's own, or, for one claim of each handle, the handle's (`lent`);
// the handle's probe then knows that slot as its own. A claim is kept
// between waits, so that a thread that waits again and again takes no lock
// each time.
struct SlotClaim {
  int lock_fd = -1;
  bool lent = false;
  WaiterSlot* slot = nullptr;
};

// Reserves a free slot for a claim on `lock_fd`; a claim without a slot
// when none is free. `lent_slot`, for a descriptor lent by the handle, is
// told the slot before anyone may judge its owner. Through `probe` the
// slots of waiters that died are found.
SlotClaim claim_slot(EventState& state, int lock_fd, std::atomic<int>* lent_slot, Probe probe);
// Gives the slot back, and closes the claim's descriptor unless it was
// lent; a lent descriptor keeps the slot's lock until the handle closes it.
void give_back_claim(SlotClaim claim, std::atomic<int>* lent_slot) noexcept;

void initialise_event(EventState& state, EventMode mode);
bool is_event_state(const EventState& state);

// `probe` as above: a setter asks through it whether a waiter still lives.
void set_event_state(EventState& state, Probe probe);
void pulse_event_state(EventState& state, Probe probe);
void reset_event_state(EventState& state);

// A wait in two steps: from the constructor on, a set or pulse can release
// the waiter; finish() then blocks until it is released or the limit has
// passed, never returning a timeout before the limit. A claim without a
// slot gives kFailed, and so does a wait whose mapping is found `cut` (a
// peer shrank the file): a waiter looks at the flag at least once a second.
class ArmedWait {
 public:
  ArmedWait(EventState& state, SlotClaim claim, Probe probe,
            const std::atomic<bool>* cut = nullptr);
  ArmedWait(const ArmedWait&) = delete;
  ArmedWait& operator=(const ArmedWait&) = delete;
  ~ArmedWait();

  bool armed() const { return claim_.slot != nullptr; }
  WaitOutcome finish(std::chrono::milliseconds limit);

 private:
  void leave();

  SlotClaim claim_;
  const std::atomic<bool>* cut_;
  std::uint32_t waiting_word_ = 0;
  bool waiting_ = false;
  bool released_ = false;
};

// A wait of 0 needs no claim: it only looks at the state.
WaitOutcome try_wait_event_state(EventState& state);

}  // namespace quorlin::kernel
