#pragma once

// A peer can shrink an object's file while we have it mapped; touching the
// pages past its new end then raises SIGBUS. A guarded mapping turns that
// into a flag instead: the fault replaces the whole mapping with private
// zero pages, so the instruction goes on harmlessly, and marks it cut. The
// owner looks at the flag after each use and reports the object as broken;
// nothing read from or written to it after the cut counts. A fault outside
// every guarded mapping is left to the handler that was there before.

#include <atomic>
#include <cstddef>

namespace quorlin::kernel {

// Guards `size` bytes mapped at `address`; the flag it returns is set when
// the mapping was cut. Returns nullptr, leaving the mapping unguarded, when
// too many mappings are guarded at once.
const std::atomic<bool>* guard_mapping(void* address, std::size_t size) noexcept;

// Whether the guarded mapping that holds `address` was cut.
bool mapping_cut(const void* address) noexcept;

// Must come before the mapping is unmapped.
void unguard_mapping(void* address) noexcept;

}  // namespace quorlin::kernel
