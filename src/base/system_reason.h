#pragma once

// The system's own text for one of its error codes (errno, or GetLastError
// on Windows), for the messages that every layer shows its users.

#include <string>

namespace quorlin::base {

std::string system_reason(int code);

}  // namespace quorlin::base
