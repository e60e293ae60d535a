#include <signal.h>
#include <unistd.h>

#include "standin/process.h"

namespace quorlin::standin {
namespace {

// A signal handler can reach nothing but a static.
std::atomic<bool>* stop_flag = nullptr;

void on_signal(int) {
  if (stop_flag != nullptr) {
    stop_flag->store(true);
  }
}

}  // namespace

void stop_on_interrupt(std::atomic<bool>& stop) {
  static_assert(std::atomic<bool>::is_always_lock_free);
  stop_flag = &stop;
  struct sigaction action = {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace quorlin::standin
