// A peer that shrinks an object's file while we use it: every use goes on
// without a crash, every operation then fails, and the check names the
// object. Each case runs in a child, so that a SIGBUS shows as its code.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>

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

constexpr int kSaidSo = 0;
constexpr int kNotRefused = 1;
constexpr int kWrongMessage = 2;
constexpr int kSigbus = 128 + SIGBUS;

// What a peer does: the file under the object's name, shrunk to nothing.
bool cut_file(ObjectKind kind, const std::string& name) {
  const std::string path = object_path(object_file_name(kind, name, geteuid()));
  const int fd = open(path.c_str(), O_RDWR);
  const bool cut = fd >= 0 && ftruncate(fd, 0) == 0;
  if (fd >= 0) {
    close(fd);
  }
  return cut;
}

int check_says_cut(Handle object, View view, const std::string& name) {
  try {
    k().check_intact(object, view);
    return kNotRefused;
  } catch (const KernelError& error) {
    const std::string message = error.what();
    return message.find("was cut short by another program") != std::string::npos &&
                   message.find(name) != std::string::npos
               ? kSaidSo
               : kWrongMessage;
  }
}

int use_a_cut_block(const std::string& name) {
  const ScopedHandle mapping(k(), k().create_mapping(name, 3 * 4096));
  const ScopedView view(k(), k().map_view(mapping.get()));
  view.get().address[9000] = 'a';
  if (!cut_file(ObjectKind::kMapping, name)) {
    return 3;
  }
  // Past the file's new end: a SIGBUS without the guard.
  std::memset(view.get().address, 'x', view.get().size);
  const unsigned char seen = view.get().address[9000];
  return seen == 'x' ? check_says_cut(mapping.get(), view.get(), name) : 4;
}

int use_a_cut_event(const std::string& name) {
  const ScopedHandle event(k(), k().create_event(name, EventMode::kAutoReset));
  const ScopedHandle other(k(), k().create_event(name + " other", EventMode::kAutoReset));
  if (!cut_file(ObjectKind::kEvent, name)) {
    return 3;
  }
  const bool all_failed =
      !k().set_event(event.get()) && !k().pulse_event(event.get()) &&
      !k().reset_event(event.get()) &&
      k().wait(event.get(), milliseconds(0)) == WaitOutcome::kFailed &&
      k().wait(event.get(), milliseconds(10)) == WaitOutcome::kFailed &&
      k().signal_and_wait(event.get(), other.get(), milliseconds(10)) == WaitOutcome::kFailed &&
      k().signal_and_wait(other.get(), event.get(), milliseconds(10)) == WaitOutcome::kFailed;
  return all_failed ? check_says_cut(event.get(), View{}, name) : 5;
}

TEST(CutShort, UsesOfAShrunkObjectFailWithoutACrash) {
  const struct {
    const char* what;
    std::function<int(const std::string&)> use;
  } cases[] = {
      {"a block written and read past its new end", use_a_cut_block},
      {"every operation on an event", use_a_cut_event},
  };
  for (const auto& one : cases) {
    const std::string name = testing::unique_name("cut");
    Child child([&] { return one.use(name); });
    EXPECT_EQ(child.join(), kSaidSo)
        << one.what << " (1: not refused; 2: the message; 3: no cut; 4: the copy; 5: an operation "
        << "went on; " << kSigbus << ": SIGBUS)";
  }
}

// Nothing wakes a waiter when its event's file shrinks; it finds out itself.
TEST(CutShort, AWaiterAsleepForeverFindsOutAndFails) {
  const std::string name = testing::unique_name("cut asleep");
  const ScopedHandle event(k(), k().create_event(name, EventMode::kAutoReset));
  Child waiter([&] {
    const ScopedHandle own(k(), k().create_event(name, EventMode::kAutoReset));
    return k().wait(own.get(), kForever) == WaitOutcome::kFailed ? kSaidSo : kNotRefused;
  });
  ASSERT_TRUE(waiter.wait_until_blocked(milliseconds(5000)));
  ASSERT_TRUE(cut_file(ObjectKind::kEvent, name));
  EXPECT_EQ(waiter.join(), kSaidSo);
}

// A fault in a mapping of some other file, as a program's own bug makes it.
int fault_elsewhere() {
  FILE* file = tmpfile();
  if (file == nullptr || ftruncate(fileno(file), 4096) != 0) {
    return 3;
  }
  void* other = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fileno(file), 0);
  if (other == MAP_FAILED || ftruncate(fileno(file), 0) != 0) {
    return 3;
  }
  static_cast<volatile unsigned char*>(other)[0] = 1;
  return 0;
}

// The guard takes only the faults in our own objects: another mapping's
// fault ends the process just as it would without us (by SIGBUS, or by
// whatever handler was there before, such as a sanitizer's).
TEST(CutShort, AFaultElsewhereEndsTheProcessAsWithoutTheGuard) {
  Child unguarded(fault_elsewhere);
  const int without = unguarded.join();
  const std::string name = testing::unique_name("cut elsewhere");
  Child guarded([&] {
    const ScopedHandle mapping(k(), k().create_mapping(name, 4096));
    const ScopedView view(k(), k().map_view(mapping.get()));
    return fault_elsewhere();
  });
  EXPECT_NE(without, 0);
  EXPECT_EQ(guarded.join(), without);
  // Its holder died, so the block's file is left for nobody to open again.
  unlink(object_path(object_file_name(ObjectKind::kMapping, name, geteuid())).c_str());
}

// A SIGBUS sent by another process is no fault of a mapping's: it ends the
// process as it would without the guard, and is never swallowed.
TEST(CutShort, ASigbusSentFromOutsideEndsTheProcess) {
  Child unguarded([] {
    kill(getpid(), SIGBUS);
    return 0;
  });
  const int without = unguarded.join();
  const std::string name = testing::unique_name("sent sigbus");
  Child guarded([&] {
    const ScopedHandle mapping(k(), k().create_mapping(name, 4096));
    const ScopedView view(k(), k().map_view(mapping.get()));
    kill(getpid(), SIGBUS);
    return 0;
  });
  EXPECT_NE(without, 0);
  EXPECT_EQ(guarded.join(), without) << "the guard swallowed it";
  unlink(object_path(object_file_name(ObjectKind::kMapping, name, geteuid())).c_str());
}

}  // namespace
}  // namespace quorlin::kernel
