#include <windows.h>

#include "standin/process.h"

namespace quorlin::standin {
namespace {

// A console control handler can reach nothing but a static.
std::atomic<bool>* stop_flag = nullptr;

BOOL WINAPI on_control(DWORD) {
  if (stop_flag != nullptr) {
    stop_flag->store(true);
  }
  return TRUE;
}

}  // namespace

void stop_on_interrupt(std::atomic<bool>& stop) {
  stop_flag = &stop;
  SetConsoleCtrlHandler(on_control, TRUE);
}

}  // namespace quorlin::standin
