// Peers that die or stop at awkward moments must never stretch another
// process's wait past its limit, deadlock it, or leave an unusable object.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "kernel/kernel.h"
#include "kernel/posix_event.h"
#include "kernel/posix_names.h"
#include "kernel/posix_shared_file.h"
#include "kernel/scoped.h"
#include "support/test_process.h"

namespace quorlin::kernel {
namespace {

using std::chrono::milliseconds;
using testing::Child;

Kernel& k() { return system_kernel(); }

// A child that makes the named event's file, takes its guard lock, tells
// the parent through a pipe, and then sleeps until it is killed: a peer
// stopped, or killed, in the middle of opening the object.
std::unique_ptr<Child> hold_guard(const std::string& name, int ready_pipe) {
  // Name and descriptor are captured by value, so the child's copies do not depend on how long
  // this function's arguments live.
  return std::make_unique<Child>([name, ready_pipe] {
    const std::string path = object_path(object_file_name(ObjectKind::kEvent, name, geteuid()));
    // The file is created but given no size or contents, so an opener that comes after the
    // holder's death finds an event file that was never set up.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
    // Zeroing matters beyond tidiness: the open-file-description lock commands require l_pid to be
    // 0.
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kGuardLockByte;
    lock.l_len = 1;
    // F_OFD_SETLK fails at once when the byte is taken and does not wait. The lock belongs to the
    // open file description, so it lasts until the last descriptor for it closes, which killing
    // the process brings about.
    if (fd < 0 || fcntl(fd, F_OFD_SETLK, &lock) != 0) {
      return 1;
    }
    (void)!write(ready_pipe, "x", 1);
    // pause returns after a handled signal, so the loop keeps the process alive, and with it the
    // descriptor and the lock.
    for (;;) {
      pause();
    }
  });
}

// Starts each test with a peer already inside the guard lock. SetUp blocks on the pipe until the
// child's byte arrives, which is written after the lock is taken, so no test can run ahead of the
// holder.
class GuardHolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(ready_), 0);
    holder_ = hold_guard(name_, ready_[1]);
    char byte = 0;
    ASSERT_EQ(read(ready_[0], &byte, 1), 1);
  }
  void TearDown() override {
    close(ready_[0]);
    close(ready_[1]);
  }

  std::string name_ = testing::unique_name("guard");
  int ready_[2] = {-1, -1};
  std::unique_ptr<Child> holder_;
};

// The lock goes with the dead process, so the opener has nothing to wait for. It must also make a
// working event out of the empty file left behind: a set through one handle is seen through the
// other, and closing both removes the file.
TEST_F(GuardHolder, KilledWhileHoldingTheLockHoldsNothing) {
  holder_->kill_now();
  const auto start = std::chrono::steady_clock::now();
  const Handle opened = k().create_event(name_, EventMode::kAutoReset);
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(500));
  ASSERT_TRUE(opened);
  const Handle second = k().create_event(name_, EventMode::kAutoReset);
  ASSERT_TRUE(second);
  k().set_event(opened);
  EXPECT_EQ(k().wait(second, milliseconds(0)), WaitOutcome::kSignalled);
  k().close(second);
  k().close(opened);
  EXPECT_TRUE(testing::objects_left(testing::encoded(name_)).empty());
}

TEST_F(GuardHolder, StoppedWhileHoldingTheLockGivesAnErrorInsteadOfAHang) {
  const auto start = std::chrono::steady_clock::now();
  // The holder is alive and keeps the lock, so the opener has to give up by itself. The time check
  // below allows kGuardLimit plus 500 ms for slow scheduling.
  EXPECT_THAT([&] { k().create_event(name_, EventMode::kAutoReset); },
              ::testing::ThrowsMessage<KernelError>(
                  ::testing::HasSubstr("kept locked by another process")));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, kGuardLimit + milliseconds(500));
  holder_->kill_now();
  // What the stopped peer left is started afresh by the next opener.
  const Handle after = k().create_event(name_, EventMode::kAutoReset);
  ASSERT_TRUE(after);
  k().close(after);
  EXPECT_TRUE(testing::objects_left(testing::encoded(name_)).empty());
}

TEST_F(GuardHolder, DoesNotDelayOpeningALiveObject) {
  // The first holder must go before the event can be made; a second one then locks the file of an
  // event that is already open.
  holder_->kill_now();
  const ScopedHandle live(k(), k().create_event(name_, EventMode::kAutoReset));
  ASSERT_TRUE(live.get());
  int ready[2] = {-1, -1};
  ASSERT_EQ(pipe(ready), 0);
  const auto stopped = hold_guard(name_, ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  const auto start = std::chrono::steady_clock::now();
  // The lock is held at this moment, so returning within 500 ms shows that opening a live event
  // does not wait for the guard.
  const Handle second = k().create_event(name_, EventMode::kAutoReset);
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(500));
  EXPECT_TRUE(second);
  k().close(second);
  close(ready[0]);
  close(ready[1]);
}

// A signaller killed at random instants, again and again: no wait on its
// event may outlast its limit, and the event keeps working afterwards.
TEST(PeerKilled, AtRandomInstantsNeverStretchesAWait) {
  const std::string name = testing::unique_name("killed signaller");
  const ScopedHandle event(k(), k().create_event(name, EventMode::kAutoReset));
  // A fixed seed gives the same series of delays in each run; the instants still vary with
  // scheduling.
  std::mt19937 random(12345);
  constexpr milliseconds kLimit{20};
  auto longest = std::chrono::steady_clock::duration::zero();
  for (int round = 0; round < 20; ++round) {
    Child signaller([&] {
      const ScopedHandle mine(k(), k().create_event(name, EventMode::kAutoReset));
      // Alternates the two ways of signalling, so that the kill can land inside either of them.
      for (unsigned i = 0;; ++i) {
        (i % 2 == 0) ? k().pulse_event(mine.get()) : k().set_event(mine.get());
      }
      return 0;
    });
    const auto kill_at = std::chrono::steady_clock::now() + milliseconds(random() % 30);
    // The kill falls 0 to 29 ms into the round, and waits go on for 30 ms after it, so both a live
    // and a dead signaller are measured. kill_now may be called several times in a round.
    while (std::chrono::steady_clock::now() < kill_at + milliseconds(30)) {
      const auto start = std::chrono::steady_clock::now();
      // The outcome is ignored, since a signal or a timeout are both fine here; what counts is how
      // long the call took.
      k().wait(event.get(), kLimit);
      longest = std::max(longest, std::chrono::steady_clock::now() - start);
      if (std::chrono::steady_clock::now() >= kill_at) {
        signaller.kill_now();
      }
    }
  }
  EXPECT_LT(longest, kLimit + milliseconds(50));
  // The last signaller may have died just after a set, so the event is cleared before the check
  // that it reads as unsignalled.
  k().reset_event(event.get());
  EXPECT_EQ(k().wait(event.get(), milliseconds(0)), WaitOutcome::kTimedOut);
  Child setter([&] { return k().set_event(event.get()) ? 0 : 1; });
  EXPECT_EQ(setter.join(), 0);
  EXPECT_EQ(k().wait(event.get(), milliseconds(1000)), WaitOutcome::kSignalled);
}

TEST(PeerKilled, AWaiterKilledInItsWaitTakesNothingWithIt) {
  const std::string name = testing::unique_name("killed waiter");
  const ScopedHandle event(k(), k().create_event(name, EventMode::kAutoReset));
  Child waiter(
      [&] { return k().wait(event.get(), milliseconds(60'000)) == WaitOutcome::kSignalled; });
  ASSERT_TRUE(waiter.wait_until_blocked(milliseconds(5000)));
  waiter.kill_now();
  Child second(
      [&] { return k().wait(event.get(), milliseconds(5000)) == WaitOutcome::kSignalled ? 0 : 1; });
  // A pulse releases waiters that are present and is not stored, so the second waiter must be
  // blocked before it is sent. If the dead waiter still counted, the pulse could be spent on it
  // and the second would time out.
  ASSERT_TRUE(second.wait_until_blocked(milliseconds(5000)));
  k().pulse_event(event.get());
  EXPECT_EQ(second.join(), 0);
}

// A peer that writes over a waiting slot's word: the waiter must not spin
// past its limit, and says that the wait failed.
TEST(PeerWrites, AChangedSlotWordEndsTheWaitByItsLimitAsAFailure) {
  for (const int asleep_ms : {0, 100})
    for (const std::uint32_t flip : {1U, 2U, 8U, 0x80000000U}) {
      SCOPED_TRACE(std::to_string(flip) + (asleep_ms > 0 ? ", asleep" : ", looking"));
      const std::string name = testing::unique_name("changed slot");
      const ScopedHandle event(k(), k().create_event(name, EventMode::kAutoReset));
      const std::string path = object_path(object_file_name(ObjectKind::kEvent, name, geteuid()));
      const int fd = open(path.c_str(), O_RDWR);
      ASSERT_GE(fd, 0);
      void* mapped = mmap(nullptr, kEventFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      // The mapping stays valid after its descriptor is closed.
      close(fd);
      ASSERT_NE(mapped, MAP_FAILED);
      auto* state = static_cast<EventState*>(mapped);

      // Starts as kSignalled, so the kFailed expected below can come from nowhere but the waiter
      // thread.
      WaitOutcome outcome = WaitOutcome::kSignalled;
      const auto began = std::chrono::steady_clock::now();
      std::thread waiter([&] { outcome = k().wait(event.get(), milliseconds(2000)); });
      std::atomic_ref<std::uint32_t> word(state->slots[0].word);
      // Polls until slot 0 reads as waiting. The 1500 ms bound is shorter than the waiter's own
      // 2000 ms, so the word is changed while the wait is still running.
      while ((word.load() & 7U) != 1U &&
             std::chrono::steady_clock::now() - began < milliseconds(1500)) {
        std::this_thread::yield();
      }
      ASSERT_EQ(word.load() & 7U, 1U) << "the waiter never waited in slot 0";
      // With 0 the word changes while the waiter may still be checking it; 100 ms gives it time to
      // go to sleep first.
      std::this_thread::sleep_for(milliseconds(asleep_ms));
      word.fetch_xor(flip);
      waiter.join();
      EXPECT_EQ(outcome, WaitOutcome::kFailed);
      EXPECT_LT(std::chrono::steady_clock::now() - began, milliseconds(3000)) << "past its limit";
      munmap(mapped, kEventFileSize);
    }
}

// Claimers killed after marking their slots claiming and before taking
// their locks: the slots come back, and a waiter still finds a place.
TEST(PeerKilled, ClaimersKilledBeforeTheirLocksLeaveNoSlotTaken) {
  const std::string name = testing::unique_name("killed claimers");
  const ScopedHandle event(k(), k().create_event(name, EventMode::kAutoReset));
  const std::string path = object_path(object_file_name(ObjectKind::kEvent, name, geteuid()));
  Child claimers([&path] {
    const int fd = open(path.c_str(), O_RDWR);
    void* mapped = mmap(nullptr, kEventFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (fd < 0 || mapped == MAP_FAILED) {
      return 1;
    }
    auto* state = static_cast<EventState*>(mapped);
    for (WaiterSlot& slot : state->slots) {
      std::atomic_ref<std::uint32_t> word(slot.word);
      std::uint32_t free = word.load();
      // Claiming (4), with the claim counted, as a claimer marks it.
      if ((free & 7U) != 0 || !word.compare_exchange_strong(free, ((free >> 3) + 1) << 3 | 4U)) {
        return 2;
      }
    }
    // SIGKILL cannot be handled, so no cleanup runs and the slots stay marked as claiming with no
    // lock behind them. Reaching the next line would give 3.
    raise(SIGKILL);
    return 3;
  });
  EXPECT_EQ(claimers.join(), 128 + SIGKILL);
  EXPECT_TRUE(k().keep_waiter_slot(event.get())) << "every slot is still taken";
  // Nobody sets the event, so a timeout is the right end here; a wait that found no slot would not
  // count as one.
  EXPECT_EQ(k().wait(event.get(), milliseconds(50)), WaitOutcome::kTimedOut);
}

}  // namespace
}  // namespace quorlin::kernel
