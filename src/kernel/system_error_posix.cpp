#include <cstring>
#include <string>

#include "kernel/system_error.h"

namespace quorlin::kernel {

std::string system_reason(int code) {
  char buffer[256] = {};
  // The GNU strerror_r may return a static string instead of filling buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return text != nullptr ? std::string(text) : "error " + std::to_string(code);
}

}  // namespace quorlin::kernel
