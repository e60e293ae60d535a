// kernel32's named objects as the link uses them, under Wine or Windows.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kernel/kernel.h"
#include "kernel/scoped.h"

namespace quorlin::kernel {
namespace {

using std::chrono::milliseconds;

Kernel& k() { return system_kernel(); }

std::string unique_name(const std::string& purpose) {
  static int counter = 0;
  return "quorlin test " + purpose + " " + std::to_string(GetCurrentProcessId()) + "." +
         std::to_string(++counter);
}

TEST(WinKernel, AMappingIsOpenedAtItsOwnSizeAndShared) {
  const std::string name = unique_name("mapping");
  const ScopedHandle first(k(), k().create_mapping(name, 4096));
  const ScopedView first_view(k(), k().map_view(first.get()));
  EXPECT_EQ(first_view.get().size, 4096u);
  std::memcpy(first_view.get().address, "shared", 7);
  const ScopedHandle second(k(), k().create_mapping(name, 1'048'600));
  const ScopedView second_view(k(), k().map_view(second.get()));
  EXPECT_EQ(second_view.get().size, 4096u) << "the view is as large as the existing block";
  EXPECT_STREQ(reinterpret_cast<const char*>(second_view.get().address), "shared");
}

TEST(WinKernel, FailuresCarryTheSystemsReason) {
  const std::string name = unique_name("clash");
  const ScopedHandle mapping(k(), k().create_mapping(name, 4096));
  const EventOpening event = k().create_event(name, EventMode::kAutoReset);
  EXPECT_FALSE(event.handle);
  EXPECT_THAT(event.error, ::testing::HasSubstr("could not open the event \"" + name + "\": "));
  EXPECT_GT(event.error.size(),
            std::string("could not open the event \"\": ").size() + name.size());
}

struct ReleaseCase {
  EventMode mode;
  int released;
};

TEST(WinKernel, APulseReleasesTheWaitersPresent) {
  for (const ReleaseCase c :
       {ReleaseCase{EventMode::kAutoReset, 1}, ReleaseCase{EventMode::kManualReset, 3}}) {
    SCOPED_TRACE(c.released);
    const std::string name = unique_name("pulse");
    const ScopedHandle event(k(), k().create_event(name, c.mode).handle);
    std::atomic<int> released{0};
    std::atomic<int> waiting{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
      waiters.emplace_back([&] {
        const ScopedHandle mine(k(), k().create_event(name, c.mode).handle);
        waiting.fetch_add(1);
        if (k().wait(mine.get(), milliseconds(1500)) == WaitOutcome::kSignalled) {
          released.fetch_add(1);
        }
      });
    }
    while (waiting.load() < 3) {
      std::this_thread::sleep_for(milliseconds(1));
    }
    std::this_thread::sleep_for(milliseconds(200));  // all three now sleep in their waits
    EXPECT_TRUE(k().pulse_event(event.get()));
    for (auto& waiter : waiters) {
      waiter.join();
    }
    EXPECT_EQ(released.load(), c.released);
    EXPECT_EQ(k().wait(event.get(), milliseconds(0)), WaitOutcome::kTimedOut);
  }
}

TEST(WinKernel, APulseWithNoWaiterLeavesNoTraceAndResetClearsASignal) {
  const ScopedHandle event(k(),
                           k().create_event(unique_name("trace"), EventMode::kAutoReset).handle);
  k().pulse_event(event.get());
  EXPECT_EQ(k().wait(event.get(), milliseconds(0)), WaitOutcome::kTimedOut);
  k().set_event(event.get());
  k().reset_event(event.get());
  EXPECT_EQ(k().wait(event.get(), milliseconds(0)), WaitOutcome::kTimedOut);
  k().set_event(event.get());
  EXPECT_EQ(k().wait(event.get(), milliseconds(0)), WaitOutcome::kSignalled);
}

TEST(WinKernel, ANullHandleFailsAtOnce) {
  EXPECT_FALSE(k().pulse_event(Handle{}));
  EXPECT_FALSE(k().reset_event(Handle{}));
  EXPECT_EQ(k().wait(Handle{}, milliseconds(5000)), WaitOutcome::kFailed);
}

TEST(WinKernel, TheWaitRunsOutAtItsLimit) {
  const ScopedHandle event(k(),
                           k().create_event(unique_name("limit"), EventMode::kAutoReset).handle);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(k().wait(event.get(), milliseconds(200)), WaitOutcome::kTimedOut);
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(190));
}

}  // namespace
}  // namespace quorlin::kernel
