/*
 * Starts the running executable again with CreateProcessW and follows it through its process
 * handle, kept in process_ as an integer. join() does the blocking wait and stores the exit code;
 * ended() and kill() both go through it, so joined_ and code_ are set in one place. The handle
 * stays open after the join and is closed last, in the destructor.
 */
#include <windows.h>

#include <atomic>
#include <stdexcept>

#include "contract/helper_process.h"

namespace quorlin::contract {
namespace {

// The same code that SIGKILL gives on POSIX, 128 + 9.
constexpr UINT kKilled = 137;

// Our arguments hold no spaces or quotes but for names, which are quoted.
std::wstring quoted(const std::string& argument) {
  return L"\"" + std::wstring(argument.begin(), argument.end()) + L"\"";
}

HANDLE native(std::uintptr_t process) { return reinterpret_cast<HANDLE>(process); }

}  // namespace

HelperProcess::HelperProcess(const std::vector<std::string>& arguments) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(path) + L"\"";
  for (const std::string& argument : arguments) {
    command += L" " + quoted(argument);
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write to the command line, so it gets the string's own buffer.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    throw std::runtime_error("could not start a helper process");
  }
  CloseHandle(process.hThread);
  process_ = reinterpret_cast<std::uintptr_t>(process.hProcess);
}

HelperProcess::~HelperProcess() {
  kill();
  CloseHandle(native(process_));
}

int HelperProcess::join() {
  if (!joined_) {
    WaitForSingleObject(native(process_), INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(native(process_), &code);
    joined_ = true;
    code_ = static_cast<int>(code);
  }
  return code_;
}

bool HelperProcess::ended() {
  if (!joined_ && WaitForSingleObject(native(process_), 0) == WAIT_OBJECT_0) {
    join();
  }
  return joined_;
}

void HelperProcess::kill() {
  if (!joined_) {
    // This does not change the code of a helper that has already ended; join() then reports the
    // helper's own.
    TerminateProcess(native(process_), kKilled);
    join();
  }
}

const char* system_kernel_name() { return "kernel32"; }

std::string unique_name(const std::string& purpose) {
  static std::atomic<int> counter{0};
  return "contract " + purpose + " " + std::to_string(GetCurrentProcessId()) + "." +
         std::to_string(++counter) + "." + std::to_string(GetTickCount64());
}

}  // namespace quorlin::contract
