#pragma once

// A named event's state as it lies in its shared file, and the operations on
// it, with the semantics of Windows events. Every waiter registers in a slot
// of the file, and a set or pulse decides at that moment which registered
// waiters it releases. No lock is held across processes: a slot's owner
// keeps a lock on one byte of the file while it waits, so that a waiter that
// died is told apart from a live one. The layout is documented in
// docs/posix-objects.md; keep the two in step.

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
  std::uint32_t word;  // futex word: claim count << 2 | the slot's state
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

// Where a waiter tells others it is alive: a descriptor of the event's file
// of its own (its own open file description), on which it locks its slot's
// byte; `probe` is a different description of the same file, through which a
// setter checks whether a slot's owner still holds its lock.
struct EventFiles {
  int own_lock = -1;
  int probe = -1;
};

void initialise_event(EventState& state, EventMode mode);
bool is_event_state(const EventState& state);

void set_event_state(EventState& state, int probe);
void pulse_event_state(EventState& state, int probe);
void reset_event_state(EventState& state);

// A wait in two steps: from arm() on, a set or pulse can release the waiter;
// finish() then blocks until it is released or the limit has passed, and
// gives the slot back. A failed arm (no free slot, or no lock) gives kFailed.
class ArmedWait {
 public:
  ArmedWait(EventState& state, EventFiles files);
  ArmedWait(const ArmedWait&) = delete;
  ArmedWait& operator=(const ArmedWait&) = delete;
  ~ArmedWait();

  bool armed() const { return slot_ != nullptr || released_; }
  WaitOutcome finish(std::chrono::milliseconds limit);

 private:
  void leave();

  EventState& state_;
  EventFiles files_;
  WaiterSlot* slot_ = nullptr;
  std::uint32_t waiting_word_ = 0;
  bool released_ = false;
};

WaitOutcome wait_event_state(EventState& state, EventFiles files, std::chrono::milliseconds limit);

}  // namespace quorlin::kernel
