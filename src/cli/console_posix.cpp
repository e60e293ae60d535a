#include <signal.h>
#include <unistd.h>

#include "cli/console.h"

namespace quorlin::cli {
namespace {

// A signal handler can reach nothing but statics.
std::atomic<bool>* cancel_flag = nullptr;
std::atomic<int> signal_seen{0};

void on_signal(int number) {
  signal_seen.store(number);
  if (cancel_flag != nullptr) {
    cancel_flag->store(true);
  }
}

}  // namespace

void use_binary_streams() {}

bool stdin_is_terminal() { return isatty(STDIN_FILENO) == 1; }

void cancel_on_interrupt(std::atomic<bool>& cancel) {
  static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
  cancel_flag = &cancel;
  struct sigaction action = {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(number, &action, nullptr);
  }
}

int interrupted_exit_code() { return 128 + signal_seen.load(); }

}  // namespace quorlin::cli
