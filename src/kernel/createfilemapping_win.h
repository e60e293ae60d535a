#pragma once

// Our own entry for creating or opening a named file mapping: the six
// arguments of CreateFileMappingA in the platform's order, the three numbers
// as unsigned 32-bit values and the name as a zero-terminated 8-bit string.
// Returns the handle it gets, unexamined.

#include <windows.h>

#include <cstdint>

namespace quorlin::kernel {

HANDLE createfilemapping(HANDLE file, LPSECURITY_ATTRIBUTES security_attributes,
                         std::uint32_t protection, std::uint32_t maximum_size_high,
                         std::uint32_t maximum_size_low, const char* name);

}  // namespace quorlin::kernel
