/*
 * Asks Windows for the calling process's id, returned in 32 bits.
 */
#include <windows.h>

#include "base/process_id.h"

namespace quorlin::base {

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(GetCurrentProcessId()); }

}  // namespace quorlin::base
