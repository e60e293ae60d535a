/*
 * Has Windows write the message for an error code, then trims it so that it can stand inside a
 * sentence; a code without a message is given by its number.
 */
#include <windows.h>

#include <string>

#include "base/system_reason.h"

namespace quorlin::base {

std::string system_reason(int code) {
  char* text = nullptr;
  // Windows allocates the buffer, which LocalFree must release. Inserts such as %1 stay
  // unexpanded, as no arguments are passed for them.
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string reason = length > 0 && text != nullptr ? std::string(text, length) : std::string();
  LocalFree(text);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  return reason.empty() ? "system error " + std::to_string(code) : reason;
}

}  // namespace quorlin::base
