// What only our emulation of events has to show: its own layout, and a
// stress of pulses across processes. The contract table covers the rest.

#include <fcntl.h>
#include <gmock/gmock.h>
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
#include "kernel/posix_names.h"
#include "kernel/posix_shared_file.h"
#include "kernel/scoped.h"
#include "support/test_process.h"

namespace quorlin::kernel {
namespace {

using std::chrono::milliseconds;
using testing::Child;

Kernel& k() { return system_kernel(); }

// A live event made by an older Quorlin: a peer that holds it as set up,
// with the first layout's magic and version.
TEST(Event, ALiveEventOfAnOlderLayoutIsRefusedWithTheReason) {
  const std::string name = testing::unique_name("old layout");
  const std::string path = object_path(object_file_name(ObjectKind::kEvent, name, geteuid()));
  int ready[2] = {-1, -1};
  ASSERT_EQ(pipe(ready), 0);
  Child old_peer([&] {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    const std::uint32_t header[2] = {0x54564551, 1};
    struct flock hold = {};
    hold.l_type = F_RDLCK;
    hold.l_whence = SEEK_SET;
    hold.l_start = kHolderLockByte;
    hold.l_len = 2;
    if (fd < 0 || ftruncate(fd, 256) != 0 || pwrite(fd, header, sizeof header, 0) != 8 ||
        fcntl(fd, F_OFD_SETLK, &hold) != 0) {
      return 1;
    }
    (void)!write(ready[1], "x", 1);
    for (;;) {
      pause();
    }
  });
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  EXPECT_THAT([&] { k().create_event(name, EventMode::kAutoReset); },
              ::testing::ThrowsMessage<KernelError>(::testing::HasSubstr(
                  "was made by another version of Quorlin (event layout 1; this one uses 2)")));
  old_peer.kill_now();
  unlink(path.c_str());
  close(ready[0]);
  close(ready[1]);
}

// Ping-pong with three waiting threads in the peer, each of which answers
// with signal_and_wait, its next wait begun before it sets the result: so
// every pulse after the first finds a waiter, and none may ever be lost.
// (A thread's sleep in a futex says nothing: it may sleep on a lock on its
// way into the wait, and a pulse then finds nobody.)
TEST(Event, StressNoPulseLostWhileAWaiterIsPresent) {
  const std::string request = testing::unique_name("stress request");
  const std::string result = testing::unique_name("stress result");
  const ScopedHandle request_event(k(), k().create_event(request, EventMode::kAutoReset));
  const ScopedHandle result_event(k(), k().create_event(result, EventMode::kAutoReset));
  constexpr int kThreads = 3;
  Child peer([&] {
    const ScopedHandle in(k(), k().create_event(request, EventMode::kAutoReset));
    const ScopedHandle out(k(), k().create_event(result, EventMode::kAutoReset));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // A thread may go unreleased for a long time while the others win,
      // so none gives up; the parent kills the peer when it is done.
      threads.emplace_back([&] {
        bool answered = false;
        for (;;) {
          const WaitOutcome outcome =
              answered ? k().signal_and_wait(out.get(), in.get(), milliseconds(60'000))
                       : k().wait(in.get(), milliseconds(60'000));
          answered = outcome == WaitOutcome::kSignalled;
        }
      });
    }
    for (auto& thread : threads) {
      thread.join();
    }
    return 0;
  });
  // The first answer shows a thread waiting; from then on each answer
  // leaves one armed.
  const auto deadline = std::chrono::steady_clock::now() + milliseconds(10'000);
  do {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no thread of the peer began to wait";
    k().pulse_event(request_event.get());
  } while (k().wait(result_event.get(), milliseconds(10)) != WaitOutcome::kSignalled);
  constexpr int kRounds = 20'000;
  int lost = 0;
  for (int round = 0; round < kRounds && lost < 5; ++round) {
    k().pulse_event(request_event.get());
    if (k().wait(result_event.get(), milliseconds(1000)) != WaitOutcome::kSignalled) {
      ++lost;
    }
  }
  EXPECT_EQ(lost, 0);
  peer.kill_now();
}

}  // namespace
}  // namespace quorlin::kernel
