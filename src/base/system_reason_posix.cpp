#include <cstring>
#include <string>

#include "base/system_reason.h"

namespace quorlin::base {

std::string system_reason(int code) {
  char buffer[256] = {};
  // The GNU strerror_r may return a static string instead of filling buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return text != nullptr ? std::string(text) : "error " + std::to_string(code);
}

}  // namespace quorlin::base
