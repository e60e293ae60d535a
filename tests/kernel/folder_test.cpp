// Every program of a user finds the same object folder, whenever it
// starts: one made under /dev/shm before /run/user/<uid> appeared keeps
// every later program to it.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "kernel/posix_folder.h"
#include "support/test_process.h"

namespace quorlin::kernel {
namespace {

using testing::Child;

// In a mount namespace of its own, with empty /dev/shm and /run/user.
int in_fresh_places(const std::function<int()>& body) {
  if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", "/dev/shm", "tmpfs", 0, nullptr) != 0 ||
      mount("tmpfs", "/run", "tmpfs", 0, nullptr) != 0 || mkdir("/run/user", 0755) != 0) {
    return 100;
  }
  return body();
}

// Each lookup in a child of its own, as each program makes it once.
int folder_is(const std::string& expected) {
  Child lookup([expected] { return object_directory() == expected ? 0 : 1; });
  return lookup.join();
}

TEST(ObjectFolder, IsTheSameForEveryProgramWhenRunUserAppearsLater) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "a mount namespace of its own needs root";
  }
  const std::string uid = std::to_string(geteuid());
  Child test([&] {
    return in_fresh_places([&] {
      if (folder_is("/dev/shm/quorlin-" + uid) != 0) {
        return 1;  // no /run/user/<uid>: made under /dev/shm
      }
      if (mkdir(("/run/user/" + uid).c_str(), 0700) != 0) {
        return 2;
      }
      if (folder_is("/dev/shm/quorlin-" + uid) != 0) {
        return 3;  // /run/user/<uid> appeared later: still /dev/shm's
      }
      if (rmdir(("/dev/shm/quorlin-" + uid).c_str()) != 0) {
        return 4;
      }
      return folder_is("/run/user/" + uid) == 0 ? 0 : 5;  // a fresh start takes /run/user
    });
  });
  const int result = test.join();
  if (result == 100) {
    GTEST_SKIP() << "no mount namespace here";
  }
  EXPECT_EQ(result, 0) << "step " << result << " found another folder";
}

}  // namespace
}  // namespace quorlin::kernel
