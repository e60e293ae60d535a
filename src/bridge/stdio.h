#pragma once

// The bridge's standard streams, per platform.

#include <cstddef>

namespace quorlin::bridge {

// Standard input and output carry bytes unchanged (no newline translation).
void use_binary_stdio();

// Reads what has arrived on standard input, up to `size` bytes, waiting for
// at least one; 0 at its end or on an error.
std::size_t read_some(char* buffer, std::size_t size);

}  // namespace quorlin::bridge
