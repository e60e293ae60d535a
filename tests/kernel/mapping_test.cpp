// The named mapping and the lifetime of named objects, across processes.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "kernel/kernel.h"
#include "kernel/posix_folder.h"
#include "kernel/posix_names.h"
#include "kernel/posix_shared_file.h"
#include "kernel/scoped.h"
#include "support/test_process.h"

namespace quorlin::kernel {
namespace {

using testing::Child;
using ::testing::HasSubstr;

Kernel& k() { return system_kernel(); }

// Goes to the file behind an object without the kernel's handles, for the effective user, so a
// test can see what is on disk or plant something there before the kernel looks.
std::string path_of(ObjectKind kind, const std::string& name) {
  return object_path(object_file_name(kind, name, geteuid()));
}

// Uses lstat, so a symbolic link counts as existing even when its target is gone. A path that
// can't be looked at for some other reason reads as absent too.
bool exists(const std::string& path) {
  struct stat info = {};
  return lstat(path.c_str(), &info) == 0;
}

TEST(Mapping, IsCreatedZeroFilledForTheUserOnlyAndRemovedByTheLastClose) {
  const std::string name = testing::unique_name("mapping");
  // With no mask, the mode seen below is the one the kernel itself asked for. Under a mask of 077,
  // a file created with 0666 would also come out as 0600 and hide the mistake. The mask belongs to
  // the whole process, so it is put back straight after the create.
  const mode_t old_mask = umask(0);
  Handle mapping = k().create_mapping(name, 10'000);
  umask(old_mask);
  const View view = k().map_view(mapping);
  // 10'000 is no multiple of a 4096-byte page: the view must report the size asked, not the 12'288
  // bytes of the three pages that hold it.
  ASSERT_EQ(view.size, 10'000u);
  EXPECT_TRUE(std::all_of(view.address, view.address + view.size, [](auto b) { return b == 0; }));
  struct stat info = {};
  ASSERT_EQ(stat(path_of(ObjectKind::kMapping, name).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  k().unmap_view(view);
  k().close(mapping);
  EXPECT_FALSE(exists(path_of(ObjectKind::kMapping, name)));
}

// Asked without making anything: a name never made stays unmade.
TEST(Mapping, IsKnownToBeHeldOnlyWhileAProcessHoldsItOpen) {
  const std::string name = testing::unique_name("mapping");
  EXPECT_FALSE(k().mapping_may_be_held(name));
  EXPECT_FALSE(exists(path_of(ObjectKind::kMapping, name))) << "asking made the object";
  Child holder([&] {
    const ScopedHandle mapping(k(), k().create_mapping(name, 4096));
    // Nobody sets this event, so the child sleeps until it is killed. The mapping is made first: a
    // child blocked in the wait below already holds it.
    const ScopedHandle never(k(), k().create_event(name + " never", EventMode::kAutoReset));
    k().wait(never.get(), kForever);
    return 0;
  });
  ASSERT_TRUE(holder.wait_until_blocked(std::chrono::milliseconds(5000)));
  EXPECT_TRUE(k().mapping_may_be_held(name)) << "another process holds it";
  // A killed child runs no destructors, so its hold has to end with the process and not through a
  // close.
  holder.kill_now();
  EXPECT_FALSE(k().mapping_may_be_held(name)) << "its holder died";
  // The dead holder's files go with the last close of each name.
  const ScopedHandle mapping(k(), k().create_mapping(name, 4096));
  const ScopedHandle never(k(), k().create_event(name + " never", EventMode::kAutoReset));
}

TEST(Mapping, OpeningAnExistingOneGivesItsOwnSizeAndContents) {
  const std::string name = testing::unique_name("shared");
  const ScopedHandle first(k(), k().create_mapping(name, 4096));
  const ScopedView first_view(k(), k().map_view(first.get()));
  // Eleven characters and the terminating zero, so that the child can compare it as a string.
  std::memcpy(first_view.get().address, "from parent", 12);
  Child child([&] {
    // Asks for far more than the 4096 bytes that exist: the size is only for a new object, and an
    // opener gets the size already there.
    const ScopedHandle mine(k(), k().create_mapping(name, 1'048'600));
    const ScopedView view(k(), k().map_view(mine.get()));
    if (view.get().size != 4096 ||
        std::strcmp(reinterpret_cast<char*>(view.get().address), "from parent") != 0) {
      return 1;
    }
    // Ten characters and the zero. The zero lands on the last letter of the parent's longer text,
    // so the parent reads exactly the new string.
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
    // Fills the block with a non-zero byte, so that any old contents reaching the next holder
    // would fail the zero check below.
    std::memset(k().map_view(mapping).address, 0x5A, 4096);
    const Handle event = k().create_event(name, EventMode::kManualReset);
    k().set_event(event);
    // The handles are plain ones and _exit runs no cleanup, so the file stays behind with no
    // holder. The return after it is never reached; it gives the lambda its int result.
    _exit(0);  // dies without closing anything
    return 1;
  });
  ASSERT_EQ(holder.join(), 0);
  ASSERT_TRUE(exists(path_of(ObjectKind::kMapping, name)));

  // Twice the dead holder's size: had the old file been taken over as an existing object, the view
  // would show 4096.
  const ScopedHandle mapping(k(), k().create_mapping(name, 8192));
  const View view = k().map_view(mapping.get());
  EXPECT_EQ(view.size, 8192u) << "a new object at the size asked";
  EXPECT_TRUE(std::all_of(view.address, view.address + view.size, [](auto b) { return b == 0; }));
  k().unmap_view(view);
  // The dead event was manual-reset and set, a state that lasts until somebody resets it. If it
  // had survived, the wait of zero length would return at once as signalled.
  const ScopedHandle event(k(), k().create_event(name, EventMode::kAutoReset));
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
  // The target is an ordinary private file of our own, so only the link itself can be the reason
  // for the refusal.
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

// Reads at most 64 bytes. O_NONBLOCK lets a FIFO without a writer open at once, where the open
// would otherwise hang; its read then gives nothing. A failed open or read also comes back as an
// empty string.
std::string contents_of(const std::string& path) {
  std::string text(64, '\0');
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  const ssize_t got = fd >= 0 ? read(fd, text.data(), text.size()) : -1;
  if (fd >= 0) {
    close(fd);
  }
  text.resize(static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
  return text;
}

void write_file(const std::string& path, mode_t mode) {
  const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY, mode);
  ASSERT_GE(fd, 0);
  // The mode given to open is cut by the umask: 0666 under 022 would become 0644. fchmod sets
  // exactly the rights the case is about.
  ASSERT_EQ(fchmod(fd, mode), 0);
  ASSERT_EQ(write(fd, "precious", 8), 8);
  close(fd);
}

// What is not plainly ours is refused with its reason, and left as it was.
TEST(Mapping, RefusesWhatIsNotPlainlyOursAndChangesNothing) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path, const std::string& other)> make;
    const char* reason;
    std::string left;  // what the file, or the file it names, holds afterwards
  };
  const Case cases[] = {
      {"open to all", [](const std::string& path, const std::string&) { write_file(path, 0666); },
       "has the access rights 0666, which let other users in", "precious"},
      {"open to the group",
       [](const std::string& path, const std::string&) { write_file(path, 0640); },
       "has the access rights 0640", "precious"},
      {"a hard link to another file",
       [](const std::string& path, const std::string& other) {
         // Private and regular, so the second name is all that is wrong with it.
         write_file(other, 0600);
         ASSERT_EQ(link(other.c_str(), path.c_str()), 0);
       },
       "has 2 names (hard links)", "precious"},
      {"a FIFO",
       [](const std::string& path, const std::string&) {
         ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
       },
       "is not a regular file", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = testing::unique_name("refused");
    const std::string path = path_of(ObjectKind::kMapping, name);
    const std::string other = path + ".other";
    c.make(path, other);
    try {
      k().create_mapping(name, 4096);
      ADD_FAILURE() << "it was used";
    } catch (const KernelError& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.reason));
    }
    // Where a second file was made, it is the one to check: it must keep its text even if the
    // object's own name had been removed or replaced.
    EXPECT_EQ(contents_of(exists(other) ? other : path), c.left);
    unlink(path.c_str());
    unlink(other.c_str());
  }
}

// On a /dev/shm too small for the block: an error that says so, never a
// SIGBUS, and nothing left.
TEST(Mapping, AFullObjectFolderGivesAnErrorBeforeAnythingIsWritten) {
  // The private mount namespace keeps the small tmpfs from every other process. The folder must
  // also lie under it: if objects were kept elsewhere, the 256k limit would not touch them, and
  // the test is skipped.
  Child in_a_small_tmpfs([] {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", kSharedMemory, "tmpfs", 0, "size=256k") != 0 ||
        object_directory().rfind(kSharedMemory, 0) != 0) {
      return 77;  // needs root
    }
    try {
      // About four times what the tmpfs holds. tmpfs finds pages only as they are written, so a
      // block merely given its length would be made without complaint and fault on a later write.
      k().create_mapping("a big block", 1'048'600);
      return 1;
    } catch (const KernelError& error) {
      const std::string message = error.what();
      const bool said = message.find("there is no room in /dev/shm/quorlin-") != std::string::npos;
      // The leftovers are sought by the name as it appears in the file name, with each space
      // written as %20.
      return said && testing::objects_left("a%20big%20block").empty() ? 0 : 2;
    }
  });
  const int code = in_a_small_tmpfs.join();
  if (code == 77) {
    GTEST_SKIP() << "needs root, to mount a small tmpfs of its own";
  }
  EXPECT_EQ(code, 0) << "1: the block was made; 2: the message or the leftovers were wrong; "
                        "135: SIGBUS";
}

TEST(Mapping, FailuresCarryTheSystemsReason) {
  const std::string name = testing::unique_name("not a file");
  const std::string path = path_of(ObjectKind::kMapping, name);
  // A directory can't be opened for writing, which gives a system error whose text is known. The
  // message must carry both that text and the object's name.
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
  // Nobody else can reach our folder, so the file is put there for them.
  for (const std::string& path : paths) {
    // Regular, private and with a single name, so once it is given away below the owner is the
    // only ground for refusing it.
    const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "squatter", 8), 8);
    ASSERT_EQ(fchown(fd, 65534, 65534), 0);
    close(fd);
  }

  try {
    k().create_mapping(name, 4096);
    ADD_FAILURE() << "another user's block was used";
  } catch (const KernelError& error) {
    EXPECT_THAT(error.what(), HasSubstr("belongs to another user (uid 65534)"));
  }
  EXPECT_THAT(
      [&] { k().create_event(name, EventMode::kAutoReset); },
      ::testing::ThrowsMessage<KernelError>(HasSubstr("belongs to another user (uid 65534)")));

  for (const std::string& path : paths) {
    // Sixteen zeroed bytes for the eight read, so the text is always terminated for the
    // comparison.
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
