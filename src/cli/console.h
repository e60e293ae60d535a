#pragma once

// The terminal side of quorlin-inject, per platform.

namespace quorlin::cli {

// Standard input and output carry bytes unchanged (no newline translation).
void use_binary_streams();

bool stdin_is_terminal();

}  // namespace quorlin::cli
