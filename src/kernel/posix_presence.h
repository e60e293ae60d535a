#pragma once

// Whether a game side of our emulation is there, without opening anything
// that could make the object: a mapping of that name that some process
// holds open.

#include <string>

namespace quorlin::kernel {

bool emulated_mapping_is_held(const std::string& name) noexcept;

}  // namespace quorlin::kernel
