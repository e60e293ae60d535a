#pragma once

// What the stand-in needs of its own process, per platform.

#include <atomic>
#include <cstdint>

namespace quorlin::standin {

std::uint32_t current_process_id();

// Sets `stop` when the user interrupts or the system asks the process to
// end (Ctrl+C, SIGINT, SIGTERM), instead of killing it.
void stop_on_interrupt(std::atomic<bool>& stop);

}  // namespace quorlin::standin
