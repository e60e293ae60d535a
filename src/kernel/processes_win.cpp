/*
 * Tells whether a process has ended by opening it and polling its handle, which Windows signals
 * once the process exits.
 */
#include <windows.h>

#include "kernel/processes.h"

namespace quorlin::kernel {
namespace {

class WinProcesses final : public Processes {
 public:
  bool process_has_ended(std::uint32_t id) noexcept override {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (process == nullptr) {
      // Any other error, such as access denied, counts as still running.
      return GetLastError() == ERROR_INVALID_PARAMETER;  // no such process
    }
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
  }
};

}  // namespace

Processes& system_processes() {
  static WinProcesses processes;
  return processes;
}

}  // namespace quorlin::kernel
