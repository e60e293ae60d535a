#pragma once

// What the stand-in needs of its own process, per platform.

#include <atomic>

namespace quorlin::standin {

// Sets `stop` when the user interrupts or the system asks the process to
// end (Ctrl+C, SIGINT, SIGTERM), instead of killing it.
void stop_on_interrupt(std::atomic<bool>& stop);

}  // namespace quorlin::standin
