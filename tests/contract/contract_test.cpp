// One table of what kernel.h promises, run against every kernel: the
// platform's own (our POSIX emulation, or kernel32 under Wine) and the
// recording fake, which skips the rows its header says it leaves out.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "contract/helper_process.h"
#include "kernel/kernel.h"
#include "kernel/recording_kernel.h"
#include "kernel/scoped.h"

namespace quorlin::contract {
namespace {

using kernel::EventMode;
using kernel::Handle;
using kernel::Kernel;
using kernel::ScopedHandle;
using kernel::ScopedView;
using kernel::WaitOutcome;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// The longest that a constructor below waits for one waiter to report that it is waiting.
constexpr milliseconds kArmLimit{10'000};
// Bounds the polling in released_after and the wait for each acknowledgement. It is well below the
// 60 seconds the waiters are given, so a waiter does not time out while a test is still counting.
constexpr milliseconds kReleaseLimit{10'000};

struct Subject {
  const char* name;
  // A function instead of a kernel, because SetUp calls it anew for every test.
  std::function<std::shared_ptr<Kernel>()> make;
  bool blocks;  // waits really wait, with other threads and processes
};

void PrintTo(const Subject& subject, std::ostream* out) { *out << subject.name; }

// The kernel is not owned here, so the deleter does nothing; the default one would delete an
// object that system_kernel() only lends.
std::shared_ptr<Kernel> system() {
  return std::shared_ptr<Kernel>(&kernel::system_kernel(), [](Kernel*) {});
}

// Each call makes a new fake, so nothing left over from one test reaches the next.
std::shared_ptr<Kernel> fake() {
  return std::make_shared<kernel::RecordingKernel>(kernel::RecordingKernel::kNoBlock);
}

class KernelContract : public ::testing::TestWithParam<Subject> {
 protected:
  void SetUp() override { kernel_ = GetParam().make(); }
  Kernel& k() { return *kernel_; }

 private:
  // The fixture holds the kernel for longer than the test body runs, so the scoped handles and
  // views in a body are released while their kernel still exists.
  std::shared_ptr<Kernel> kernel_;
};

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper function it
// would leave only the helper, and the test would go on.
#define SKIP_WITHOUT_LIFETIME()                                              \
  if (!GetParam().blocks) {                                                  \
    GTEST_SKIP() << "the recording fake keeps every block (see its header)"; \
  }

#define SKIP_WITHOUT_BLOCKING_WAITS()                                          \
  if (!GetParam().blocks) {                                                    \
    GTEST_SKIP() << "the recording fake's waits never block (see its header)"; \
  }

INSTANTIATE_TEST_SUITE_P(Kernels, KernelContract,
                         ::testing::Values(Subject{system_kernel_name(), system, true},
                                           Subject{"fake", fake, false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Asking can change the answer: a wait of 0 that finds an auto-reset event set also takes the
// signal, so a second call returns false. Call it once per expected signal, and only after the
// waiters have been counted.
bool signalled_now(Kernel& k, Handle event) {
  return k.wait(event, milliseconds(0)) == WaitOutcome::kSignalled;
}

// Threads that each wait once on an event, every one of them inside its
// wait before the constructor returns.
class ThreadWaiters {
 public:
  // Starts the threads one by one and waits for each to report before starting the next. The
  // auto-reset event ready_ can serve them all only because of this; two reports at once could
  // merge into one signal.
  ThreadWaiters(Kernel& k, Handle event, int count, milliseconds limit)
      : k_(k), ready_(k, k.create_event(unique_name("armed"), EventMode::kAutoReset)) {
    for (int i = 0; i < count; ++i) {
      threads_.emplace_back([this, event, limit] {
        // Setting ready_ and beginning the wait are a single kernel call. With a separate set and
        // wait, the constructor could go on, and a pulse could pass, before this thread was
        // waiting.
        if (k_.signal_and_wait(ready_.get(), event, limit) == WaitOutcome::kSignalled) {
          released_.fetch_add(1);
        }
        // Raised after released_, so once ended_ equals the number of threads, released_ no longer
        // changes.
        ended_.fetch_add(1);
      });
      // After one failure the && skips the wait for the remaining threads, so a broken kernel
      // costs one kArmLimit and not one per thread. The threads are still started and must still
      // be joined.
      armed_ = armed_ && k.wait(ready_.get(), kArmLimit) == WaitOutcome::kSignalled;
    }
  }
  // The threads hold a pointer to this object, so it must stay where it was built.
  ThreadWaiters(const ThreadWaiters&) = delete;
  ThreadWaiters& operator=(const ThreadWaiters&) = delete;
  // Joins without waking anyone. Call release_the_rest first, or this blocks until the waiters
  // still left reach their own limit.
  ~ThreadWaiters() {
    for (auto& thread : threads_) {
      thread.join();
    }
  }

  bool armed() const { return armed_; }

  // Waits until at least `count` are released, then a little more, so that
  // a release too many shows too.
  int released_after(int count) {
    // Returns the count even when the deadline passes, and leaves the verdict to the caller. For a
    // set with two waiters and count 1, the loop ends at the first release, and a wrong second one
    // has 50 ms to raise the result to 2.
    const auto deadline = Clock::now() + kReleaseLimit;
    while (released_.load() < count && Clock::now() < deadline) {
      std::this_thread::sleep_for(milliseconds(1));
    }
    std::this_thread::sleep_for(milliseconds(50));
    return released_.load();
  }

  int released() const { return released_.load(); }
  bool all_released() const { return released_.load() == static_cast<int>(threads_.size()); }

  // Lets the threads still waiting go.
  void release_the_rest(Handle event) {
    // Repeats the set because sets on an auto-reset event can merge, so one per waiter might not
    // be enough. The last set may find nobody waiting and leave the event signalled; reset it
    // before using it again.
    while (ended_.load() < static_cast<int>(threads_.size())) {
      k_.set_event(event);
      std::this_thread::sleep_for(milliseconds(1));
    }
  }

 private:
  Kernel& k_;
  // Closed only after the destructor body has joined the threads, so no thread is left using the
  // handle.
  ScopedHandle ready_;
  std::vector<std::thread> threads_;
  std::atomic<int> released_{0};
  // Counts a thread however its wait ended, so one that timed out or failed does not keep
  // release_the_rest looping.
  std::atomic<int> ended_{0};
  bool armed_ = true;
};

// Waiters in processes of their own.
class ProcessWaiters {
 public:
  // Arms one process at a time through a shared event, as ThreadWaiters does, but passes names
  // instead of handles: each helper opens both events by name.
  ProcessWaiters(Kernel& k, const std::string& event, EventMode mode, int count, milliseconds limit)
      : ready_name_(unique_name("armed")),
        ready_(k, k.create_event(ready_name_, EventMode::kAutoReset)) {
    for (int i = 0; i < count; ++i) {
      helpers_.push_back(std::make_unique<HelperProcess>(std::vector<std::string>{
          "--waiter", event, mode == EventMode::kManualReset ? "manual" : "auto", ready_name_,
          std::to_string(limit.count())}));
      armed_ = armed_ && k.wait(ready_.get(), kArmLimit) == WaitOutcome::kSignalled;
    }
  }

  bool armed() const { return armed_; }

  int released_after(int count) {
    const auto deadline = Clock::now() + kReleaseLimit;
    while (released() < count && Clock::now() < deadline) {
      std::this_thread::sleep_for(milliseconds(1));
    }
    std::this_thread::sleep_for(milliseconds(50));
    return released();
  }

  // Counts the helpers that exited with 0, the code run_waiter gives for a released wait. ended()
  // is asked first so that polling does not block in join() on a helper still waiting. Since
  // released_after calls this repeatedly, join() has to give the same code each time for the same
  // helper.
  int released() {
    int released = 0;
    for (const auto& helper : helpers_) {
      released += helper->ended() && helper->join() == 0 ? 1 : 0;
    }
    return released;
  }

  // The index is not checked and must be below the count given to the constructor.
  HelperProcess& helper(std::size_t i) { return *helpers_[i]; }

 private:
  // Declared before ready_ because members are initialised in this order and ready_ is created
  // from this name.
  std::string ready_name_;
  ScopedHandle ready_;
  std::vector<std::unique_ptr<HelperProcess>> helpers_;
  bool armed_ = true;
};

// Mappings.

TEST_P(KernelContract, AMappingIsCreatedZeroFilledAtTheSizeAsked) {
  // 5000 is not a whole number of 4096-byte pages, so a size rounded up to 8192 would show. Byte
  // 4999 is the last one asked for.
  const ScopedHandle mapping(k(), k().create_mapping(unique_name("block"), 5000));
  const ScopedView view(k(), k().map_view(mapping.get()));
  ASSERT_NE(view.get().address, nullptr);
  EXPECT_EQ(view.get().size, 5000u);
  EXPECT_EQ(view.get().address[0], 0);
  EXPECT_EQ(view.get().address[4999], 0);
}

// Whole pages: Wine keeps the size of a block that another handle made only
// to the page, where Windows and our emulation keep it to the byte.
TEST_P(KernelContract, AnExistingMappingIsOpenedAtItsOwnSizeAndShared) {
  const std::string name = unique_name("block");
  const ScopedHandle first(k(), k().create_mapping(name, 8192));
  const ScopedView first_view(k(), k().map_view(first.get()));
  std::memcpy(first_view.get().address + 8180, "shared", 7);
  // Asks for far more than the 8192 bytes that exist; the size only counts when the block is new.
  // The 7 bytes written at 8180 include the closing zero and end inside the block.
  const ScopedHandle second(k(), k().create_mapping(name, 1'048'600));
  const ScopedView second_view(k(), k().map_view(second.get()));
  EXPECT_EQ(second_view.get().size, 8192u) << "the view is as large as the existing block";
  EXPECT_STREQ(reinterpret_cast<const char*>(second_view.get().address + 8180), "shared");
}

TEST_P(KernelContract, AnOpenMappingMayBeHeld) {
  const std::string name = unique_name("block");
  const ScopedHandle mapping(k(), k().create_mapping(name, 4096));
  EXPECT_TRUE(k().mapping_may_be_held(name));
}

TEST_P(KernelContract, AViewStaysUsableUntilUnmappedAfterItsMappingIsClosed) {
  // A plain handle and view, since the mapping has to be closed before the view; the scoped types
  // would release them in the opposite order.
  const Handle mapping = k().create_mapping(unique_name("block"), 4096);
  const kernel::View view = k().map_view(mapping);
  k().close(mapping);
  std::memcpy(view.address, "still here", 11);
  EXPECT_STREQ(reinterpret_cast<const char*>(view.address), "still here");
  k().unmap_view(view);
}

TEST_P(KernelContract, AMappingClosedByItsLastHolderIsGoneAndMadeAfreshNextTime) {
  SKIP_WITHOUT_LIFETIME();
  const std::string name = unique_name("block");
  {
    // At the end of this scope the view goes first and then the only handle. The next create under
    // the same name asks for 8192 instead of 4096, so the size as well as the zero byte tells a
    // new block from the old one.
    const ScopedHandle mapping(k(), k().create_mapping(name, 4096));
    const ScopedView view(k(), k().map_view(mapping.get()));
    std::memcpy(view.get().address, "old", 4);
  }
  const ScopedHandle mapping(k(), k().create_mapping(name, 8192));
  const ScopedView view(k(), k().map_view(mapping.get()));
  EXPECT_EQ(view.get().size, 8192u);
  EXPECT_EQ(view.get().address[0], 0) << "nothing of the closed block carries over";
}

// Events without waiters: what a wait of 0 finds after a few operations.

enum class Op { kSet, kReset, kPulse };

struct StateCase {
  const char* name;
  EventMode mode;
  std::vector<Op> ops;
  std::vector<bool> then_found;  // what successive waits of 0 find
};

// Hands back the kernel's own result. The false at the end is reached only for a value that is
// none of the enumerators.
bool apply(Kernel& k, Handle event, Op op) {
  switch (op) {
    case Op::kSet:
      return k.set_event(event);
    case Op::kReset:
      return k.reset_event(event);
    case Op::kPulse:
      return k.pulse_event(event);
  }
  return false;
}

TEST_P(KernelContract, StatesWithoutWaiters) {
  // Successive waits tell the modes apart: after one set an auto-reset event gives true, then
  // false, and a manual-reset event gives true twice. A pulse also clears a signal that was there
  // before it, as the rows with a set and then a pulse expect.
  const StateCase cases[] = {
      {"new auto", EventMode::kAutoReset, {}, {false}},
      {"new manual", EventMode::kManualReset, {}, {false}},
      {"auto set is taken by one wait", EventMode::kAutoReset, {Op::kSet}, {true, false}},
      {"manual set stays", EventMode::kManualReset, {Op::kSet}, {true, true}},
      {"two sets are one", EventMode::kAutoReset, {Op::kSet, Op::kSet}, {true, false}},
      {"auto set, reset", EventMode::kAutoReset, {Op::kSet, Op::kReset}, {false}},
      {"manual set, reset", EventMode::kManualReset, {Op::kSet, Op::kReset}, {false}},
      {"auto set, pulse", EventMode::kAutoReset, {Op::kSet, Op::kPulse}, {false}},
      {"manual set, pulse", EventMode::kManualReset, {Op::kSet, Op::kPulse}, {false}},
      {"auto pulse leaves no trace", EventMode::kAutoReset, {Op::kPulse}, {false}},
      {"manual pulse leaves no trace", EventMode::kManualReset, {Op::kPulse}, {false}},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedHandle event(k(), k().create_event(unique_name("state"), c.mode));
    ASSERT_TRUE(event.get());
    for (const Op op : c.ops) {
      EXPECT_TRUE(apply(k(), event.get(), op));
    }
    for (const bool expected : c.then_found) {
      EXPECT_EQ(signalled_now(k(), event.get()), expected);
    }
  }
}

// The second create asks for auto-reset but must get the existing event. The first wait shows that
// its state was kept, the second that its mode was, since an auto-reset event would have been
// emptied by the first.
TEST_P(KernelContract, AnExistingEventKeepsItsOwnModeAndState) {
  const std::string name = unique_name("mode");
  const ScopedHandle manual(k(), k().create_event(name, EventMode::kManualReset));
  k().set_event(manual.get());
  const ScopedHandle opened(k(), k().create_event(name, EventMode::kAutoReset));
  EXPECT_TRUE(signalled_now(k(), opened.get()));
  EXPECT_TRUE(signalled_now(k(), opened.get())) << "a manual-reset event stays signalled";
}

TEST_P(KernelContract, OperationsOnANullOrWrongHandleFailAndChangeNothing) {
  const ScopedHandle event(k(), k().create_event(unique_name("fine"), EventMode::kAutoReset));
  EXPECT_FALSE(k().pulse_event(Handle{}));
  EXPECT_FALSE(k().set_event(Handle{}));
  EXPECT_FALSE(k().reset_event(Handle{}));
  // The limit is a full second, yet the result must be kFailed and not kTimedOut: a bad handle is
  // an error, not a wait that runs out.
  EXPECT_EQ(k().wait(Handle{}, milliseconds(1000)), WaitOutcome::kFailed);
  EXPECT_EQ(k().signal_and_wait(Handle{}, event.get(), milliseconds(1000)), WaitOutcome::kFailed);
  // Here the event to be set is good and the one to wait on is not, so the kernel must check both
  // before it sets the first.
  EXPECT_EQ(k().signal_and_wait(event.get(), Handle{}, milliseconds(1000)), WaitOutcome::kFailed);
  EXPECT_FALSE(signalled_now(k(), event.get())) << "a failed signal_and_wait sets nothing";
  // A live handle of the wrong kind must be refused by event calls just as a null one is.
  const ScopedHandle mapping(k(), k().create_mapping(unique_name("not event"), 4096));
  EXPECT_EQ(k().wait(mapping.get(), milliseconds(1000)), WaitOutcome::kFailed);
  EXPECT_FALSE(k().set_event(mapping.get()));
  k().close(Handle{});
}

TEST_P(KernelContract, SignalAndWaitSetsTheFirstAndWaitsOnTheSecond) {
  const ScopedHandle first(k(), k().create_event(unique_name("first"), EventMode::kAutoReset));
  const ScopedHandle second(k(), k().create_event(unique_name("second"), EventMode::kAutoReset));
  // The first event is set even though the wait runs out at once. The check that follows takes
  // that signal again, and only then is the second event set for the successful case.
  EXPECT_EQ(k().signal_and_wait(first.get(), second.get(), milliseconds(0)),
            WaitOutcome::kTimedOut);
  EXPECT_TRUE(signalled_now(k(), first.get()));
  k().set_event(second.get());
  EXPECT_EQ(k().signal_and_wait(first.get(), second.get(), milliseconds(0)),
            WaitOutcome::kSignalled);
}

// Waits that run out.

TEST_P(KernelContract, AWaitRunsOutNeverEarlyAndNotMuchLate) {
  SKIP_WITHOUT_BLOCKING_WAITS();
  const ScopedHandle event(k(), k().create_event(unique_name("limit"), EventMode::kAutoReset));
  for (const milliseconds limit : {milliseconds(0), milliseconds(10), milliseconds(200)}) {
    SCOPED_TRACE(limit.count());
    // Both kinds of wait are held to the same bounds: a limit of 10 ms must take at least 10 ms
    // and less than 1010 ms.
    for (const bool paired : {false, true}) {
      const ScopedHandle other(k(), k().create_event(unique_name("other"), EventMode::kAutoReset));
      const auto start = Clock::now();
      const WaitOutcome outcome = paired ? k().signal_and_wait(other.get(), event.get(), limit)
                                         : k().wait(event.get(), limit);
      const auto took = Clock::now() - start;
      EXPECT_EQ(outcome, WaitOutcome::kTimedOut);
      EXPECT_GE(took, limit) << "a wait never ends before its limit";
      EXPECT_LT(took, limit + milliseconds(1000));
    }
  }
}

// Releases: what a set or pulse does to the waiters present.

enum class Where { kThreads, kProcesses };

struct ReleaseCase {
  const char* name;
  EventMode mode;
  Op op;
  int waiters;
  Where where;
  // How many of the waiters the one operation must release, no more and no fewer.
  int released;
  bool signalled_after;
};

// The rows follow four rules. On an auto-reset event a set or pulse releases at most one waiter,
// on a manual-reset event all that are present. A pulse never leaves the event signalled. A set on
// an auto-reset event leaves it signalled only when nobody was there to take it, so 0 waiters give
// true and 1 gives false. A set on a manual-reset event always leaves it signalled.
const ReleaseCase kReleaseCases[] = {
    {"auto pulse, 0", EventMode::kAutoReset, Op::kPulse, 0, Where::kThreads, 0, false},
    {"auto pulse, 1", EventMode::kAutoReset, Op::kPulse, 1, Where::kThreads, 1, false},
    {"auto pulse, 2", EventMode::kAutoReset, Op::kPulse, 2, Where::kThreads, 1, false},
    {"auto pulse, 40", EventMode::kAutoReset, Op::kPulse, 40, Where::kThreads, 1, false},
    {"auto set, 0", EventMode::kAutoReset, Op::kSet, 0, Where::kThreads, 0, true},
    {"auto set, 1", EventMode::kAutoReset, Op::kSet, 1, Where::kThreads, 1, false},
    {"auto set, 2", EventMode::kAutoReset, Op::kSet, 2, Where::kThreads, 1, false},
    {"auto set, 40", EventMode::kAutoReset, Op::kSet, 40, Where::kThreads, 1, false},
    {"manual pulse, 0", EventMode::kManualReset, Op::kPulse, 0, Where::kThreads, 0, false},
    {"manual pulse, 1", EventMode::kManualReset, Op::kPulse, 1, Where::kThreads, 1, false},
    {"manual pulse, 2", EventMode::kManualReset, Op::kPulse, 2, Where::kThreads, 2, false},
    {"manual pulse, 40", EventMode::kManualReset, Op::kPulse, 40, Where::kThreads, 40, false},
    {"manual set, 0", EventMode::kManualReset, Op::kSet, 0, Where::kThreads, 0, true},
    {"manual set, 1", EventMode::kManualReset, Op::kSet, 1, Where::kThreads, 1, true},
    {"manual set, 2", EventMode::kManualReset, Op::kSet, 2, Where::kThreads, 2, true},
    {"manual set, 40", EventMode::kManualReset, Op::kSet, 40, Where::kThreads, 40, true},
    {"auto pulse, 2 processes", EventMode::kAutoReset, Op::kPulse, 2, Where::kProcesses, 1, false},
    {"auto set, 2 processes", EventMode::kAutoReset, Op::kSet, 2, Where::kProcesses, 1, false},
    {"manual pulse, 2 processes", EventMode::kManualReset, Op::kPulse, 2, Where::kProcesses, 2,
     false},
    {"manual set, 2 processes", EventMode::kManualReset, Op::kSet, 2, Where::kProcesses, 2, true},
};

TEST_P(KernelContract, ASetOrPulseReleasesTheWaitersPresent) {
  SKIP_WITHOUT_BLOCKING_WAITS();
  for (const ReleaseCase& c : kReleaseCases) {
    SCOPED_TRACE(c.name);
    const std::string name = unique_name("release");
    const ScopedHandle event(k(), k().create_event(name, c.mode));
    ASSERT_TRUE(event.get());
    if (c.where == Where::kThreads) {
      ThreadWaiters waiters(k(), event.get(), c.waiters, milliseconds(60'000));
      ASSERT_TRUE(waiters.armed());
      ASSERT_TRUE(apply(k(), event.get(), c.op));
      // Count first, then look at the event: signalled_now may take a signal, and taking it early
      // could rob a waiter.
      EXPECT_EQ(waiters.released_after(c.released), c.released);
      EXPECT_EQ(signalled_now(k(), event.get()), c.signalled_after);
      // Has to run before the end of this scope, where the destructor joins. In the row with 40
      // waiters and an auto pulse, 39 threads are still waiting here.
      waiters.release_the_rest(event.get());
    } else {
      ProcessWaiters waiters(k(), name, c.mode, c.waiters, milliseconds(60'000));
      ASSERT_TRUE(waiters.armed());
      ASSERT_TRUE(apply(k(), event.get(), c.op));
      EXPECT_EQ(waiters.released_after(c.released), c.released);
      EXPECT_EQ(signalled_now(k(), event.get()), c.signalled_after);
    }
  }
}

TEST_P(KernelContract, AWaiterKilledInItsWaitTakesNoReleaseWithIt) {
  SKIP_WITHOUT_BLOCKING_WAITS();
  const std::string name = unique_name("killed waiter");
  const ScopedHandle event(k(), k().create_event(name, EventMode::kAutoReset));
  ProcessWaiters dead(k(), name, EventMode::kAutoReset, 1, milliseconds(60'000));
  ASSERT_TRUE(dead.armed());
  // The dead waiter armed first and never left its wait in the normal way. A kernel that still
  // counted it could spend the pulse on it, and as a pulse leaves no trace, the live waiter would
  // get nothing.
  dead.helper(0).kill();
  ThreadWaiters live(k(), event.get(), 1, milliseconds(60'000));
  ASSERT_TRUE(live.armed());
  k().pulse_event(event.get());
  EXPECT_EQ(live.released_after(1), 1);
  // Needed when the check above fails; otherwise the destructor would sit out the live waiter's 60
  // seconds.
  live.release_the_rest(event.get());
}

// A set releases one waiter or leaves the event signalled, never both. The
// waiter is in another process, looks at its slot before it sleeps, and is
// set again the moment it has said it was released, while it arms anew;
// after each release nothing may be left set.
TEST_P(KernelContract, ASetReleasesAWaiterInAnotherProcessOrSignalsNeverBoth) {
  SKIP_WITHOUT_BLOCKING_WAITS();
  constexpr int kRounds = 10'000;
  const std::string name = unique_name("set once");
  const std::string ack_name = unique_name("released");
  const ScopedHandle event(k(), k().create_event(name, EventMode::kAutoReset));
  const ScopedHandle ack(k(), k().create_event(ack_name, EventMode::kAutoReset));
  // No arming report is needed: a set that comes before the helper waits stays on the auto-reset
  // event until its first wait takes it. Both sides get the same number of rounds, so the helper
  // exits after the last acknowledgement.
  HelperProcess waiter({"--rounds", name, ack_name, std::to_string(kRounds), "10000"});
  int left_set = 0;
  int first_left_set = -1;
  int round = 0;
  for (; round < kRounds; ++round) {
    // Now and then a little later, so that the set meets the waiter at
    // every step of its arming.
    const auto until = Clock::now() + std::chrono::microseconds(round % 7 == 0 ? round % 40 : 0);
    // Spins because a sleep can last far longer than the few microseconds asked for.
    while (Clock::now() < until) {
    }
    k().set_event(event.get());
    // The acknowledgement comes only after the helper's wait has ended, so the set has done its
    // work by now. Without one the loop stops, and round stays below kRounds for the check at the
    // end.
    if (k().wait(ack.get(), kReleaseLimit) != WaitOutcome::kSignalled) {
      break;
    }
    // A signal found now means that the set both released the waiter and stayed on the event.
    // Looking also takes it, so one bad round does not spill into the next.
    if (signalled_now(k(), event.get())) {
      first_left_set = first_left_set < 0 ? round : first_left_set;
      ++left_set;
    }
  }
  EXPECT_EQ(round, kRounds) << "the waiter was not released in round " << round;
  EXPECT_EQ(left_set, 0) << "sets that released the waiter and left the event set too; the first "
                            "in round "
                         << first_left_set;
  EXPECT_EQ(waiter.join(), 0);
}

// Operations racing each other, back to back, many rounds over.

struct RaceCase {
  const char* name;
  int waiters;
  // Applied in order from the test's own thread, without waiting for the waiters to react in
  // between.
  std::vector<Op> ops;
};

TEST_P(KernelContract, RacingOperationsReleaseEveryWaiterTheyShould) {
  SKIP_WITHOUT_BLOCKING_WAITS();
  constexpr int kRounds = 200;
  // In each row there are enough sets and pulses to release every waiter, one each. The reset must
  // not take back a release already given, and each of the 40 pulses must reach a different
  // waiter: one spent on a thread already released but not yet awake would leave another waiting.
  const RaceCase cases[] = {
      {"1 waiter; set, then reset at once", 1, {Op::kSet, Op::kReset}},
      {"2 waiters; set, set at once", 2, {Op::kSet, Op::kSet}},
      {"40 waiters; 40 pulses at once", 40, std::vector<Op>(40, Op::kPulse)},
      {"2 waiters; set, then pulse at once", 2, {Op::kSet, Op::kPulse}},
  };
  for (const RaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedHandle event(k(), k().create_event(unique_name("race"), EventMode::kAutoReset));
    int rounds_right = 0;
    for (int round = 0; round < kRounds; ++round) {
      ThreadWaiters waiters(k(), event.get(), c.waiters, milliseconds(60'000));
      ASSERT_TRUE(waiters.armed());
      for (const Op op : c.ops) {
        apply(k(), event.get(), op);
      }
      // A lost release costs two seconds here, not the full limit of the waiter.
      const auto deadline = Clock::now() + milliseconds(2000);
      while (!waiters.all_released() && Clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(1));
      }
      // Counted before release_the_rest, which would hide a lost release by letting the missed
      // waiters go.
      rounds_right += waiters.all_released() ? 1 : 0;
      waiters.release_the_rest(event.get());
      // The event serves all rounds of the case, and release_the_rest may leave it set. Such a
      // signal would release a waiter of the next round before any operation was applied.
      k().reset_event(event.get());
    }
    std::printf("CONTRACT %s race \"%s\": all released in %d of %d rounds\n", GetParam().name,
                c.name, rounds_right, kRounds);
    EXPECT_EQ(rounds_right, kRounds);
  }
}

}  // namespace
}  // namespace quorlin::contract
