// Only a plain file of the user's, mode 0600, with one name, is a note:
// whatever else stands at a note's path is never followed, written
// through, or waited on.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>

#include "kernel/kernel.h"
#include "kernel/notes.h"
#include "kernel/posix_folder.h"
#include "kernel/posix_names.h"
#include "kernel/posix_shared_file.h"
#include "support/test_process.h"

namespace quorlin::kernel {
namespace {

Notes& k() { return system_notes(); }

// Builds the path from the same owner number and kind that the notes use, so a test can put
// something at a note's place before the note is kept or taken.
std::string note_file(const std::string& name) {
  return object_path(object_file_name(ObjectKind::kNote, name, object_owner()));
}

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// lstat looks at the entry itself, so a symbolic link counts as present whatever it points to;
// stat would report on the target instead.
bool exists(const std::string& path) {
  struct stat info = {};
  return lstat(path.c_str(), &info) == 0;
}

TEST(Notes, AreKeptAndTakenOnce) {
  const std::string name = testing::unique_name("note");
  k().keep_note(name, "123");
  struct stat info = {};
  ASSERT_EQ(lstat(note_file(name).c_str(), &info), 0);
  // The mask keeps the set-id and sticky bits too, so a mode such as 04600 fails here just as 0644
  // does.
  EXPECT_EQ(info.st_mode & 07777, 0600U);
  EXPECT_EQ(k().take_note(name), "123");
  // Taking a note also removes it, so the second take finds none.
  EXPECT_EQ(k().take_note(name), std::nullopt);
}

// One kind of wrong object at a note's path. make puts it there, given the path and a ready target
// file; removed tells whether take_note is expected to delete it or to leave it standing.
struct StrangerCase {
  const char* name;
  std::function<void(const std::string& note_path, const std::string& target)> make;
  bool removed;
};

void PrintTo(const StrangerCase& c, std::ostream* out) { *out << c.name; }

class NotAnote : public ::testing::TestWithParam<StrangerCase> {};

// Puts the stranger in place, then tries both directions: taking must yield nothing and leave the
// target alone, and keeping must replace the stranger with a real note and not write into it. The
// target's "99" is compared after both steps, since a followed link would show up there.
TEST_P(NotAnote, IsNeverReadFollowedOrWaitedOn) {
  const std::string name = testing::unique_name("stranger");
  const std::string note_path = note_file(name);
  const std::string target = note_path + ".target";
  { std::ofstream(target) << "99"; }
  GetParam().make(note_path, target);

  EXPECT_EQ(k().take_note(name), std::nullopt);
  EXPECT_EQ(exists(note_path), !GetParam().removed);
  EXPECT_EQ(contents(target), "99") << "what it pointed to was changed";

  // Whether or not take_note removed the stranger, a new note must still be kept and taken under
  // this name.
  k().keep_note(name, "42");
  EXPECT_EQ(contents(target), "99") << "the note was written through it";
  EXPECT_EQ(k().take_note(name), "42");
  std::remove(target.c_str());
  std::remove(note_path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotAnote,
    ::testing::Values(StrangerCase{"symbolic_link",
                                   [](const std::string& note_path, const std::string& target) {
                                     ASSERT_EQ(symlink(target.c_str(), note_path.c_str()), 0);
                                   },
                                   true},
                      StrangerCase{"fifo",
                                   [](const std::string& note_path, const std::string&) {
                                     // Opening a fifo for reading normally blocks until a writer
                                     // comes, and there is none here, so a plain open would hang
                                     // the test.
                                     ASSERT_EQ(mkfifo(note_path.c_str(), 0600), 0);
                                   },
                                   true},
                      StrangerCase{"hard_link",
                                   [](const std::string& note_path, const std::string& target) {
                                     // The target gets mode 0600 first, so the second name is what
                                     // sets this file apart from a proper note.
                                     ASSERT_EQ(chmod(target.c_str(), 0600), 0);
                                     ASSERT_EQ(link(target.c_str(), note_path.c_str()), 0);
                                   },
                                   true},
                      StrangerCase{"readable_by_others",
                                   [](const std::string& note_path, const std::string&) {
                                     std::ofstream(note_path) << "77";
                                     // Set explicitly, because the mode the stream gave the new
                                     // file depends on the umask.
                                     ASSERT_EQ(chmod(note_path.c_str(), 0644), 0);
                                   },
                                   true},
                      StrangerCase{"another_users",
                                   [](const std::string& note_path, const std::string&) {
                                     std::ofstream(note_path) << "77";
                                     ASSERT_EQ(chmod(note_path.c_str(), 0600), 0);
                                     if (geteuid() != 0) {
                                       GTEST_SKIP() << "giving a file to another user needs root";
                                     }
                                     // Kind, mode and link count are those of a proper note, which
                                     // leaves the owner as the one difference. This is the case
                                     // where the file is expected to stay after take_note.
                                     ASSERT_EQ(chown(note_path.c_str(), 65534, 65534), 0);
                                   },
                                   false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace quorlin::kernel
