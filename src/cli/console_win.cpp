#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

#include "cli/console.h"

namespace quorlin::cli {
namespace {

constexpr int kExitInterrupted = 130;

// The console's handler runs on a thread of its own and reaches only this.
std::atomic<bool>* cancel_flag = nullptr;

BOOL WINAPI on_control(DWORD event) {
  if ((event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) && cancel_flag != nullptr) {
    cancel_flag->store(true);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

void use_binary_streams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

bool stdin_is_terminal() { return _isatty(_fileno(stdin)) != 0; }

void cancel_on_interrupt(std::atomic<bool>& cancel) {
  cancel_flag = &cancel;
  SetConsoleCtrlHandler(on_control, TRUE);
}

int interrupted_exit_code() { return kExitInterrupted; }

}  // namespace quorlin::cli
