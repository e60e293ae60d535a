// The contract tests, or with --waiter one waiter in a process of its own:
//   --waiter EVENT auto|manual READY LIMIT_MS
// It opens both events, sets READY once its wait on EVENT has begun, and
// exits 0 when released, 1 when its limit ran out, 2 when the wait failed.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "kernel/kernel.h"
#include "kernel/scoped.h"

namespace {

using quorlin::kernel::EventMode;
using quorlin::kernel::ScopedHandle;
using quorlin::kernel::WaitOutcome;

int run_waiter(const std::string& event_name, const std::string& mode, const std::string& ready,
               const std::string& limit) {
  auto& k = quorlin::kernel::system_kernel();
  const ScopedHandle event(k, k.create_event(event_name, mode == "manual" ? EventMode::kManualReset
                                                                          : EventMode::kAutoReset));
  const ScopedHandle armed(k, k.create_event(ready, EventMode::kAutoReset));
  switch (
      k.signal_and_wait(armed.get(), event.get(), std::chrono::milliseconds(std::stol(limit)))) {
    case WaitOutcome::kSignalled:
      return 0;
    case WaitOutcome::kTimedOut:
      return 1;
    default:
      return 2;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "--waiter") {
    return run_waiter(argv[2], argv[3], argv[4], argv[5]);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
