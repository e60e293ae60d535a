#pragma once

// This process's id, as the system numbers processes.

#include <cstdint>

namespace quorlin::base {

std::uint32_t current_process_id();

}  // namespace quorlin::base
