// Every program of a user finds the same object folder, whenever it
// starts: one made under /dev/shm before /run/user/<uid> appeared keeps
// every later program to it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "kernel/kernel.h"
#include "kernel/posix_folder.h"
#include "support/test_process.h"

namespace quorlin::kernel {
namespace {

using testing::Child;

// In a mount namespace of its own, with empty /dev/shm and /run/user.
int in_fresh_folders(const std::function<int()>& body) {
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
    return in_fresh_folders([&] {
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

// What another user (or anyone) may have put at /dev/shm/quorlin-<uid>
// first: never used, and never a lock-out while /run/user/<uid> is there.
TEST(ObjectFolder, AnythingButTheUsersOwnPrivateFolderUnderDevShmIsPassedOver) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "a mount namespace of its own, and another user's folder, need root";
  }
  const std::string uid = std::to_string(geteuid());
  const std::string squatted = "/dev/shm/quorlin-" + uid;
  struct Case {
    const char* name;
    std::function<bool()> make;
    const char* refusal;  // with no /run/user/<uid>
  };
  const Case cases[] = {
      {"another user's folder",
       [&] {
         return mkdir(squatted.c_str(), 0700) == 0 && chown(squatted.c_str(), 65534, 65534) == 0;
       },
       "belongs to another user (uid 65534)"},
      {"a file", [&] { return close(creat(squatted.c_str(), 0600)) == 0; }, "is not a folder"},
      {"a link to a folder of ours",
       [&] {
         return mkdir("/dev/shm/elsewhere", 0700) == 0 &&
                symlink("/dev/shm/elsewhere", squatted.c_str()) == 0;
       },
       "is not a folder"},
      {"a folder open to others",
       [&] { return mkdir(squatted.c_str(), 0700) == 0 && chmod(squatted.c_str(), 0755) == 0; },
       "has the access rights 0755 instead of 0700"},
      {"a folder that we may not write",
       [&] { return mkdir(squatted.c_str(), 0700) == 0 && chmod(squatted.c_str(), 0500) == 0; },
       "has the access rights 0500 instead of 0700"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Child test([&] {
      return in_fresh_folders([&] {
        if (!c.make()) {
          return 1;
        }
        Child refused([&] {
          try {
            object_directory();
            return 1;
          } catch (const KernelError& error) {
            return std::string(error.what()).find(c.refusal) != std::string::npos ? 0 : 2;
          }
        });
        if (refused.join() != 0) {
          return 2;  // without /run/user/<uid>, the message says why
        }
        if (mkdir(("/run/user/" + uid).c_str(), 0700) != 0) {
          return 3;
        }
        return folder_is("/run/user/" + uid) == 0 ? 0 : 4;
      });
    });
    const int result = test.join();
    if (result == 100) {
      GTEST_SKIP() << "no mount namespace here";
    }
    EXPECT_EQ(result, 0) << "step " << result << " went wrong";
  }
}

}  // namespace
}  // namespace quorlin::kernel
