// The named mapping and the lifetime of named objects, across processes.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "kernel/kernel.h"
#include "kernel/posix_names.h"
#include "kernel/posix_shared_file.h"
#include "kernel/scoped.h"
#include "support/test_process.h"

namespace quorlin::kernel {
namespace {

using testing::Child;
using ::testing::HasSubstr;

Kernel& k() { return system_kernel(); }

std::string path_of(ObjectKind kind, const std::string& name) {
  return object_path(object_file_name(kind, name, geteuid()));
}

bool exists(const std::string& path) {
  struct stat info = {};
  return lstat(path.c_str(), &info) == 0;
}

TEST(Mapping, IsCreatedZeroFilledForTheUserOnlyAndRemovedByTheLastClose) {
  const std::string name = testing::unique_name("mapping");
  const mode_t old_mask = umask(0);
  Handle mapping = k().create_mapping(name, 10'000);
  umask(old_mask);
  const View view = k().map_view(mapping);
  ASSERT_EQ(view.size, 10'000u);
  EXPECT_TRUE(std::all_of(view.address, view.address + view.size, [](auto b) { return b == 0; }));
  struct stat info = {};
  ASSERT_EQ(stat(path_of(ObjectKind::kMapping, name).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  k().unmap_view(view);
  k().close(mapping);
  EXPECT_FALSE(exists(path_of(ObjectKind::kMapping, name)));
}

TEST(Mapping, OpeningAnExistingOneGivesItsOwnSizeAndContents) {
  const std::string name = testing::unique_name("shared");
  const ScopedHandle first(k(), k().create_mapping(name, 4096));
  const ScopedView first_view(k(), k().map_view(first.get()));
  std::memcpy(first_view.get().address, "from parent", 12);
  Child child([&] {
    const ScopedHandle mine(k(), k().create_mapping(name, 1'048'600));
    const ScopedView view(k(), k().map_view(mine.get()));
    if (view.get().size != 4096 ||
        std::strcmp(reinterpret_cast<char*>(view.get().address), "from parent") != 0) {
      return 1;
    }
    std::memcpy(view.get().address, "from child", 11);
    return 0;
  });
  ASSERT_EQ(child.join(), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(first_view.get().address), "from child");
  EXPECT_TRUE(exists(path_of(ObjectKind::kMapping, name))) << "the parent still holds it";
}

TEST(Mapping, WhatADeadLastHolderLeftStartsAfresh) {
  const std::string name = testing::unique_name("orphan");
  Child holder([&] {
    const Handle mapping = k().create_mapping(name, 4096);
    std::memset(k().map_view(mapping).address, 0x5A, 4096);
    const Handle event = k().create_event(name, EventMode::kManualReset).handle;
    k().set_event(event);
    _exit(0);  // dies without closing anything
    return 1;
  });
  ASSERT_EQ(holder.join(), 0);
  ASSERT_TRUE(exists(path_of(ObjectKind::kMapping, name)));

  const ScopedHandle mapping(k(), k().create_mapping(name, 8192));
  const View view = k().map_view(mapping.get());
  EXPECT_EQ(view.size, 8192u) << "a new object at the size asked";
  EXPECT_TRUE(std::all_of(view.address, view.address + view.size, [](auto b) { return b == 0; }));
  k().unmap_view(view);
  const ScopedHandle event(k(), k().create_event(name, EventMode::kAutoReset).handle);
  EXPECT_EQ(k().wait(event.get(), std::chrono::milliseconds(0)), WaitOutcome::kTimedOut)
      << "no signal of the dead event carries over";
}

TEST(Mapping, TheObjectLivesWhileAnyHolderRemains) {
  const std::string name = testing::unique_name("holders");
  const Handle first = k().create_mapping(name, 4096);
  Child second([&] {
    const Handle mine = k().create_mapping(name, 4096);
    k().close(mine);  // not last: must leave the file and the parent's hold
    return 0;
  });
  ASSERT_EQ(second.join(), 0);
  EXPECT_TRUE(exists(path_of(ObjectKind::kMapping, name)));
  k().close(first);
  EXPECT_FALSE(exists(path_of(ObjectKind::kMapping, name)));
}

TEST(Mapping, RefusesASymbolicLink) {
  const std::string name = testing::unique_name("link");
  const std::string path = path_of(ObjectKind::kMapping, name);
  const std::string target = path + ".target";
  ASSERT_EQ(close(open(target.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  try {
    k().create_mapping(name, 4096);
    ADD_FAILURE() << "a symbolic link was followed";
  } catch (const KernelError& error) {
    EXPECT_THAT(error.what(), HasSubstr("symbolic link"));
  }
  unlink(path.c_str());
  unlink(target.c_str());
}

TEST(Mapping, FailuresCarryTheSystemsReason) {
  const std::string name = testing::unique_name("not a file");
  const std::string path = path_of(ObjectKind::kMapping, name);
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  try {
    k().create_mapping(name, 4096);
    ADD_FAILURE() << "a directory was opened as a block";
  } catch (const KernelError& error) {
    EXPECT_THAT(error.what(), HasSubstr("Is a directory"));
    EXPECT_THAT(error.what(), HasSubstr(name));
  }
  rmdir(path.c_str());
}

// Another user's object must never stand in for ours.
TEST(Mapping, RefusesAnObjectOwnedByAnotherUser) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root, to let a child become the user nobody";
  }
  const std::string name = testing::unique_name("squatted");
  const std::string paths[] = {path_of(ObjectKind::kMapping, name),
                               path_of(ObjectKind::kEvent, name)};
  Child squatter([&] {
    if (setgid(65534) != 0 || setuid(65534) != 0) {
      return 1;
    }
    for (const std::string& path : paths) {
      const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
      if (fd < 0 || write(fd, "squatter", 8) != 8) {
        return 2;
      }
      close(fd);
    }
    return 0;
  });
  ASSERT_EQ(squatter.join(), 0);

  try {
    k().create_mapping(name, 4096);
    ADD_FAILURE() << "another user's block was used";
  } catch (const KernelError& error) {
    EXPECT_THAT(error.what(), HasSubstr("belongs to another user (uid 65534)"));
  }
  const EventOpening event = k().create_event(name, EventMode::kAutoReset);
  EXPECT_FALSE(event.handle);
  EXPECT_THAT(event.error, HasSubstr("belongs to another user (uid 65534)"));

  for (const std::string& path : paths) {
    char contents[16] = {};
    const int fd = open(path.c_str(), O_RDONLY);
    EXPECT_EQ(read(fd, contents, sizeof contents), 8);
    EXPECT_STREQ(contents, "squatter") << "the other user's object was changed";
    close(fd);
    unlink(path.c_str());
  }
}

}  // namespace
}  // namespace quorlin::kernel
