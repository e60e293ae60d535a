#pragma once

// Turns the platform's error code (errno, or GetLastError on Windows) into
// the system's own text for it.

#include <string>

namespace quorlin::kernel {

std::string system_reason(int code);

}  // namespace quorlin::kernel
