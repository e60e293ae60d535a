/*
 * Starts the running executable again through posix_spawn and turns the child's wait status into
 * one exit code. The constructor stores the pid, and join(), ended() or kill() reaps the child
 * once. From then on joined_ is set and code_ holds the result, so later calls make no system
 * call.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>

#include "contract/helper_process.h"

extern char** environ;

namespace quorlin::contract {

HelperProcess::HelperProcess(const std::vector<std::string>& arguments) {
  std::vector<std::string> all = {"/proc/self/exe"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : all) {
    // These pointers lead into the strings of all, which must stay unchanged until the spawn.
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("could not start a helper process");
  }
  process_ = static_cast<std::uintptr_t>(pid);
}

HelperProcess::~HelperProcess() { kill(); }

int HelperProcess::join() {
  if (!joined_) {
    int status = 0;
    while (waitpid(static_cast<pid_t>(process_), &status, 0) < 0) {
    }
    joined_ = true;
    // A helper ended by SIGKILL gives 128 + 9 = 137.
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return code_;
}

bool HelperProcess::ended() {
  if (joined_) {
    return true;
  }
  int status = 0;
  if (waitpid(static_cast<pid_t>(process_), &status, WNOHANG) != static_cast<pid_t>(process_)) {
    return false;
  }
  joined_ = true;
  code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

void HelperProcess::kill() {
  // Once the child is reaped, its pid may pass to another process, so no signal is sent then.
  if (!joined_) {
    ::kill(static_cast<pid_t>(process_), SIGKILL);
    join();
  }
}

const char* system_kernel_name() { return "posix"; }

std::string unique_name(const std::string& purpose) {
  static std::atomic<int> counter{0};
  timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  return "contract " + purpose + " " + std::to_string(getpid()) + "." + std::to_string(++counter) +
         "." + std::to_string(now.tv_nsec);
}

}  // namespace quorlin::contract
