#pragma once

// The terminal side of quorlin-inject, per platform.

#include <atomic>

namespace quorlin::cli {

// Standard input and output carry bytes unchanged (no newline translation).
void use_binary_streams();

bool stdin_is_terminal();

// From now on an interrupt (Ctrl+C; on Linux also SIGTERM and SIGHUP) sets
// `cancel` instead of ending the process at once.
void cancel_on_interrupt(std::atomic<bool>& cancel);

// The exit status for the interrupt that came: 128 + the signal's number,
// or 130 for Ctrl+C and Ctrl+Break on Windows.
int interrupted_exit_code();

}  // namespace quorlin::cli
