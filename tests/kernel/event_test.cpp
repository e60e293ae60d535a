// Named events across processes, with the semantics of Windows events.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "kernel/kernel.h"
#include "kernel/scoped.h"
#include "support/test_process.h"

namespace quorlin::kernel {
namespace {

using std::chrono::milliseconds;
using testing::Child;

Kernel& k() { return system_kernel(); }

constexpr milliseconds kWaiterLimit{1500};

// A child that waits once on the event; exits 0 when released, 1 when its
// limit ran out.
std::unique_ptr<Child> start_waiter(const std::string& name, EventMode mode) {
  return std::make_unique<Child>([name, mode] {
    const ScopedHandle event(k(), k().create_event(name, mode).handle);
    return k().wait(event.get(), kWaiterLimit) == WaitOutcome::kSignalled ? 0 : 1;
  });
}

enum class Action { kPulse, kSet };

struct ReleaseCase {
  const char* name;
  EventMode mode;
  Action action;
  int waiters;
  int released;
  bool signalled_after;
};

void PrintTo(const ReleaseCase& c, std::ostream* out) { *out << c.name; }

class EventRelease : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(EventRelease, ReleasesTheWaitersPresent) {
  const ReleaseCase& c = GetParam();
  const std::string name = testing::unique_name(c.name);
  const ScopedHandle event(k(), k().create_event(name, c.mode).handle);
  ASSERT_TRUE(event.get());
  std::vector<std::unique_ptr<Child>> waiters;
  for (int i = 0; i < c.waiters; ++i) {
    waiters.push_back(start_waiter(name, c.mode));
  }
  for (const auto& waiter : waiters) {
    ASSERT_TRUE(waiter->wait_until_blocked(milliseconds(5000)));
  }
  ASSERT_TRUE(c.action == Action::kPulse ? k().pulse_event(event.get())
                                         : k().set_event(event.get()));
  int released = 0;
  for (const auto& waiter : waiters) {
    const int code = waiter->join();
    ASSERT_TRUE(code == 0 || code == 1) << "waiter exited with " << code;
    released += code == 0 ? 1 : 0;
  }
  EXPECT_EQ(released, c.released);
  EXPECT_EQ(k().wait(event.get(), milliseconds(0)) == WaitOutcome::kSignalled, c.signalled_after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EventRelease,
    ::testing::Values(
        ReleaseCase{"pulse_auto_three", EventMode::kAutoReset, Action::kPulse, 3, 1, false},
        ReleaseCase{"pulse_manual_three", EventMode::kManualReset, Action::kPulse, 3, 3, false},
        ReleaseCase{"pulse_auto_none", EventMode::kAutoReset, Action::kPulse, 0, 0, false},
        ReleaseCase{"pulse_manual_none", EventMode::kManualReset, Action::kPulse, 0, 0, false},
        ReleaseCase{"set_auto_three", EventMode::kAutoReset, Action::kSet, 3, 1, false},
        ReleaseCase{"set_auto_none", EventMode::kAutoReset, Action::kSet, 0, 0, true},
        ReleaseCase{"set_manual_three", EventMode::kManualReset, Action::kSet, 3, 3, true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Event, APulseWithNoWaiterLeavesNoTrace) {
  const std::string name = testing::unique_name("no trace");
  const ScopedHandle event(k(), k().create_event(name, EventMode::kAutoReset).handle);
  k().pulse_event(event.get());
  const auto waiter = start_waiter(name, EventMode::kAutoReset);
  EXPECT_EQ(waiter->join(), 1) << "a later waiter was released by an earlier pulse";
}

TEST(Event, ResetAndPulseClearAStaleSignal) {
  const std::string name = testing::unique_name("stale");
  const ScopedHandle event(k(), k().create_event(name, EventMode::kManualReset).handle);
  k().set_event(event.get());
  EXPECT_EQ(k().wait(event.get(), milliseconds(0)), WaitOutcome::kSignalled);
  k().reset_event(event.get());
  EXPECT_EQ(k().wait(event.get(), milliseconds(0)), WaitOutcome::kTimedOut);
  k().set_event(event.get());
  k().pulse_event(event.get());
  EXPECT_EQ(k().wait(event.get(), milliseconds(0)), WaitOutcome::kTimedOut);
}

TEST(Event, AnExistingEventKeepsItsOwnModeAndState) {
  const std::string name = testing::unique_name("mode");
  const ScopedHandle manual(k(), k().create_event(name, EventMode::kManualReset).handle);
  k().set_event(manual.get());
  const ScopedHandle opened(k(), k().create_event(name, EventMode::kAutoReset).handle);
  EXPECT_EQ(k().wait(opened.get(), milliseconds(0)), WaitOutcome::kSignalled);
  EXPECT_EQ(k().wait(opened.get(), milliseconds(0)), WaitOutcome::kSignalled)
      << "a manual-reset event stays signalled";
}

TEST(Event, TheWaitRunsOutAtItsLimit) {
  const std::string name = testing::unique_name("limit");
  const ScopedHandle event(k(), k().create_event(name, EventMode::kAutoReset).handle);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(k().wait(event.get(), milliseconds(200)), WaitOutcome::kTimedOut);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, milliseconds(200));
  EXPECT_LT(took, milliseconds(250));
}

TEST(Event, OperationsOnANullOrWrongHandleFailAndChangeNothing) {
  EXPECT_FALSE(k().pulse_event(Handle{}));
  EXPECT_FALSE(k().set_event(Handle{}));
  EXPECT_FALSE(k().reset_event(Handle{}));
  EXPECT_EQ(k().wait(Handle{}, milliseconds(1000)), WaitOutcome::kFailed);
  const ScopedHandle mapping(k(), k().create_mapping(testing::unique_name("not event"), 4096));
  EXPECT_EQ(k().wait(mapping.get(), milliseconds(1000)), WaitOutcome::kFailed);
  k().close(Handle{});
}

// Ping-pong with three waiting threads in the peer. Each pulse is sent
// only once one of them sleeps inside its wait, so a waiter is certainly
// present, and then no pulse may ever be lost. (Without that check a pulse
// is now and then lost under load: the threads released by the last pulses
// were all preempted just after waking us, so none was waiting. That is
// the protocol, not the event.)
TEST(Event, StressNoPulseLostWhileAWaiterIsPresent) {
  const std::string request = testing::unique_name("stress request");
  const std::string result = testing::unique_name("stress result");
  const ScopedHandle request_event(k(), k().create_event(request, EventMode::kAutoReset).handle);
  const ScopedHandle result_event(k(), k().create_event(result, EventMode::kAutoReset).handle);
  constexpr int kThreads = 3;
  auto* thread_ids = static_cast<std::atomic<pid_t>*>(
      mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(thread_ids, MAP_FAILED);
  Child peer([&] {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // A thread may go unreleased for a long time while the others win,
      // so none gives up; the parent kills the peer when it is done.
      threads.emplace_back([&, t] {
        thread_ids[t].store(gettid());
        for (;;) {
          if (k().wait(request_event.get(), milliseconds(60'000)) == WaitOutcome::kSignalled) {
            k().set_event(result_event.get());
          }
        }
      });
    }
    for (auto& thread : threads) {
      thread.join();
    }
    return 0;
  });
  const auto a_waiter_sleeps = [&] {
    for (int t = 0; t < kThreads; ++t) {
      const pid_t tid = thread_ids[t].load();
      if (tid != 0 && testing::sleeps_in_futex(peer.pid(), tid)) {
        return true;
      }
    }
    return false;
  };
  constexpr int kRounds = 20'000;
  int lost = 0;
  for (int round = 0; round < kRounds && lost < 5; ++round) {
    const auto deadline = std::chrono::steady_clock::now() + milliseconds(5000);
    while (!a_waiter_sleeps()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no waiter came back";
    }
    k().pulse_event(request_event.get());
    if (k().wait(result_event.get(), milliseconds(1000)) != WaitOutcome::kSignalled) {
      ++lost;
    }
  }
  EXPECT_EQ(lost, 0);
  peer.kill_now();
  munmap(thread_ids, 4096);
}

}  // namespace
}  // namespace quorlin::kernel
