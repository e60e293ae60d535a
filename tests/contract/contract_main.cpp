// The contract tests, or with --waiter one waiter in a process of its own:
//   --waiter EVENT auto|manual READY LIMIT_MS
// It opens both events, sets READY once its wait on EVENT has begun, and
// exits 0 when released, 1 when its limit ran out, 2 when the wait failed.
// With --rounds, a waiter released ROUNDS times over:
//   --rounds EVENT ACK ROUNDS LIMIT_MS
// It waits on the auto-reset EVENT and sets ACK at each release; it exits
// 0 after the last, 1 when a wait's limit ran out, 2 when a wait failed.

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

int run_rounds(const std::string& event_name, const std::string& ack, const std::string& rounds,
               const std::string& limit) {
  auto& k = quorlin::kernel::system_kernel();
  const ScopedHandle event(k, k.create_event(event_name, EventMode::kAutoReset));
  const ScopedHandle acks(k, k.create_event(ack, EventMode::kAutoReset));
  for (long round = 0; round < std::stol(rounds); ++round) {
    // Every other round through a handle of its own, closed at once, so
    // that the waiter's place is gone by the time its setter looks at it.
    const std::chrono::milliseconds most(std::stol(limit));
    WaitOutcome outcome = WaitOutcome::kFailed;
    if (round % 2 == 1) {
      const ScopedHandle once(k, k.create_event(event_name, EventMode::kAutoReset));
      outcome = k.wait(once.get(), most);
    } else {
      outcome = k.wait(event.get(), most);
    }
    switch (outcome) {
      case WaitOutcome::kSignalled:
        k.set_event(acks.get());
        break;
      case WaitOutcome::kTimedOut:
        return 1;
      default:
        return 2;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "--waiter") {
    return run_waiter(argv[2], argv[3], argv[4], argv[5]);
  }
  if (argc == 6 && std::string(argv[1]) == "--rounds") {
    return run_rounds(argv[2], argv[3], argv[4], argv[5]);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
