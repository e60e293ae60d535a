#include "support/openc2e_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/run_program.h"

namespace quorlin::testing {
namespace {

std::string run_engine_path() {
  const char* given = std::getenv("QUORLIN_OPENC2E_RUN_ENGINE");
  return given != nullptr ? given : QUORLIN_OPENC2E_RUN_ENGINE;
}

// Gone, or a zombie that its new parent has yet to reap.
bool gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) {
    return true;
  }
  const std::size_t name_end = line.rfind(')');
  return name_end == std::string::npos || line.substr(name_end + 2, 1) == "Z";
}

}  // namespace

Openc2e::Openc2e() {
  const std::string script = run_engine_path();
  if (access(script.c_str(), X_OK) != 0) {
    missing_ = "no openc2e to test against: " + script + " is not there";
    return;
  }
  home_ = temporary_path("openc2e home");
  const Ran ran = run_program({script, home_});
  unsigned pid = 0;
  unsigned port = 0;
  if (ran.exit_code != 0 || std::sscanf(ran.out.c_str(), "%u %u", &pid, &port) != 2) {
    missing_ = "openc2e did not start (exit " + std::to_string(ran.exit_code) + "): " + ran.err;
    return;
  }
  pid_ = static_cast<pid_t>(pid);
  port_ = static_cast<std::uint16_t>(port);
  watch_for_our_end();
}

// The engine is no child of ours, and a test that crashes runs no
// destructor: a small process of its own kills the engine once the test's
// end of a pipe closes without a word, as it does when the test dies.
void Openc2e::watch_for_our_end() {
  int ends[2] = {-1, -1};
  // Not left open in the programs that the test starts.
  if (pipe2(ends, O_CLOEXEC) != 0) {
    return;
  }
  const pid_t watcher = fork();
  if (watcher == 0) {
    close(ends[1]);
    char said = 0;
    // Only what is safe after fork() in a process with threads.
    if (read(ends[0], &said, 1) != 1) {
      ::kill(pid_, SIGKILL);
    }
    _exit(0);
  }
  close(ends[0]);
  if (watcher < 0) {
    close(ends[1]);
    return;
  }
  reaper_ = ends[1];
  watcher_ = watcher;
}

bool Openc2e::alive() const { return pid_ > 0 && !gone(pid_); }

void Openc2e::kill_engine() {
  if (reaper_ >= 0) {
    // The engine is ended here: the watcher goes without killing anything.
    const char done = 'x';
    (void)!write(reaper_, &done, 1);
    close(reaper_);
    reaper_ = -1;
    waitpid(watcher_, nullptr, 0);
  }
  if (pid_ <= 0) {
    return;
  }
  ::kill(pid_, SIGKILL);
  // It is not our child, so it cannot be waited for.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!gone(pid_) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
}

Openc2e::~Openc2e() {
  kill_engine();
  if (!home_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }
}

}  // namespace quorlin::testing
