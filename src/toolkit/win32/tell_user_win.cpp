#include <windows.h>

#include <string>

#include "toolkit/last_resort.h"

namespace quorlin::toolkit {

// A windowed program has standard error only when its starter gave it one.
void tell_user(const char* program, const char* line) {
  const std::string text = std::string(program) + ": " + line + "\r\n";
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD written = 0;
  if (error != nullptr && error != INVALID_HANDLE_VALUE &&
      WriteFile(error, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
    return;
  }
  MessageBoxA(nullptr, line, program, MB_OK | MB_ICONERROR);
}

}  // namespace quorlin::toolkit
