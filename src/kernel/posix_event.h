#pragma once

// A named event's state as it lies in its shared file, and the operations on
// it, with the semantics of Windows events. No lock is taken, so a process
// that dies at any instant leaves a state that others can go on using. The
// layout is documented in docs/posix-objects.md; keep the two in step.

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "kernel/kernel.h"

namespace quorlin::kernel {

inline constexpr std::uint32_t kEventMagic = 0x54564551;  // "QEVT" in little-endian bytes
inline constexpr std::uint32_t kEventVersion = 1;
inline constexpr std::size_t kTokenSlots = 16;

struct EventState {
  std::uint32_t magic;
  std::uint32_t version;
  std::uint32_t manual_reset;   // 0 auto-reset, 1 manual-reset
  std::uint32_t signalled;      // 0 or 1
  std::uint32_t wake_sequence;  // futex word, bumped after every set and pulse
  std::uint32_t reserved;
  std::uint64_t generation;           // bumped by every set and pulse
  std::uint64_t tokens[kTokenSlots];  // auto-reset pulse releases, tagged by generation; 0 = none
};

inline constexpr std::size_t kEventFileSize = 256;
static_assert(sizeof(EventState) <= kEventFileSize);

void initialise_event(EventState& state, EventMode mode);
bool is_event_state(const EventState& state);

void set_event_state(EventState& state);
void pulse_event_state(EventState& state);
void reset_event_state(EventState& state);
WaitOutcome wait_event_state(EventState& state, std::chrono::milliseconds limit);

}  // namespace quorlin::kernel
