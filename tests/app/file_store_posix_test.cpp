// Saving on Linux: a write that fails part-way, a file's permissions, and
// a link to the file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/file_commands.h"
#include "app/file_store.h"
#include "app/quorlin_frame.h"
#include "toolkit/commands.h"
#include "toolkit/recording/recording_frame_manager.h"

namespace quorlin::app {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class Saving : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("quorlin-saving-test-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // A copy kept while a file is written in place goes here, not to the
    // home of whoever runs the tests.
    const char* state = std::getenv("XDG_STATE_HOME");
    state_before_ = state != nullptr ? std::optional<std::string>(state) : std::nullopt;
    setenv("XDG_STATE_HOME", (folder_ / "state").c_str(), 1);
    file_ = (folder_ / "mod.cos").string();
    std::ofstream(file_, std::ios::binary) << "outv 1\r\n";
    toolkit::show_frame(frame_);
    ASSERT_TRUE(open_path(frame_, file_));
  }
  void TearDown() override {
    if (state_before_) {
      setenv("XDG_STATE_HOME", state_before_->c_str(), 1);
    } else {
      unsetenv("XDG_STATE_HOME");
    }
    fs::remove_all(folder_);
  }
  // Saves with a limit on the size of the files this process writes, which
  // fails a write there as a full disk does.
  bool save_with_no_room_past(rlim_t most) {
    struct rlimit before = {};
    EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit small = before;
    small.rlim_cur = most;
    const sighandler_t handler = signal(SIGXFSZ, SIG_IGN);
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = save_file(frame_);
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, handler);
    return saved;
  }
  std::vector<fs::path> copies_kept() const {
    std::vector<fs::path> found;
    const fs::path saved = folder_ / "state" / "quorlin" / "saved";
    if (fs::exists(saved)) {
      for (const auto& entry : fs::directory_iterator(saved)) {
        found.push_back(entry.path());
      }
    }
    return found;
  }
  static std::string bytes_of(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  std::string strip() {
    return dynamic_cast<toolkit::MessageStrip&>(frame_.message_pane()).message();
  }

  toolkit::RecordingFrameManager manager_;
  toolkit::FrameManagerScope scope_{&manager_};
  QuorlinFrame frame_;
  fs::path folder_;
  std::string file_;
  std::optional<std::string> state_before_;
};

// The disk fills part-way through the new file: a limit on the size of the
// files this process writes fails the write there, as a full disk does.
TEST_F(Saving, AWriteThatFailsPartWayLeavesTheFileAndTheTextAsTheyWere) {
  const std::string text = "outv 2\n" + std::string(64 * 1024, '*');
  toolkit::set_gadget_value(text, frame_.input_pane());
  const bool saved = save_with_no_room_past(4096);
  EXPECT_FALSE(saved);
  EXPECT_EQ(bytes_of(file_), "outv 1\r\n");
  EXPECT_THAT(strip(), HasSubstr("could not save " + file_ + ": File too large"));
  EXPECT_THAT(strip(), HasSubstr("the file on disk is as it was, and the window still holds"));
  EXPECT_EQ(toolkit::gadget_value(frame_.input_pane()), text);
  EXPECT_TRUE(frame_.frame_manager().modified(frame_.input_pane()));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1)
      << "the half-written file was left beside it";
  ASSERT_TRUE(save_file(frame_)) << strip();
  EXPECT_EQ(bytes_of(file_).size(), text.size() + 1) << "once there is room it saves";
}

TEST_F(Saving, KeepsTheFilesPermissionsAndALinkToIt) {
  // 0640 differs from the 0644 that a new file gets under the common umask of 022, so a save that
  // lost the permissions would show.
  ASSERT_EQ(chmod(file_.c_str(), 0640), 0);
  const std::string link = (folder_ / "link.cos").string();
  fs::create_symlink(file_, link);
  ASSERT_TRUE(open_path(frame_, link));
  toolkit::set_gadget_value("outv 3\n", frame_.input_pane());
  ASSERT_TRUE(save_file(frame_)) << strip();
  EXPECT_TRUE(fs::is_symlink(link)) << "the link was replaced by a file";
  EXPECT_EQ(bytes_of(file_), "outv 3\r\n");
  struct stat info = {};
  ASSERT_EQ(stat(file_.c_str(), &info), 0);
  // The mask drops the bits for the file's type and leaves the permissions with the set-id and
  // sticky bits.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// What a new file moved into place would lose: the file's other name, or
// its owner. Such a file is written in place, and stays what it was.
TEST_F(Saving, AFileWithAnotherNameOrAnotherOwnerKeepsItsIdentity) {
  const struct {
    const char* name;
    std::function<bool()> make;
  } cases[] = {
      {"a hard link", [&] { return ::link(file_.c_str(), (folder_ / "other.cos").c_str()) == 0; }},
      {"another user's", [&] { return getuid() == 0 && chown(file_.c_str(), 65534, 65534) == 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(file_, std::ios::binary) << "outv 1\r\n";
    if (!c.make()) {
      continue;  // giving a file away needs root
    }
    struct stat before = {};
    ASSERT_EQ(stat(file_.c_str(), &before), 0);
    ASSERT_TRUE(open_path(frame_, file_));
    toolkit::set_gadget_value("outv 4\n", frame_.input_pane());
    ASSERT_TRUE(save_file(frame_)) << strip();
    struct stat after = {};
    ASSERT_EQ(stat(file_.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(bytes_of(file_), "outv 4\r\n");
    if (fs::exists(folder_ / "other.cos")) {
      EXPECT_EQ(bytes_of((folder_ / "other.cos").string()), "outv 4\r\n");
      fs::remove(folder_ / "other.cos");
    }
    EXPECT_TRUE(copies_kept().empty()) << "the copy outlived a save that went well";
  }
}

TEST_F(Saving, AWriteInPlaceThatFailsSaysWhereTheOldTextIsKept) {
  ASSERT_EQ(::link(file_.c_str(), (folder_ / "other.cos").c_str()), 0);
  ASSERT_TRUE(open_path(frame_, file_));
  const std::string text = "outv 2\n" + std::string(64 * 1024, '*');
  toolkit::set_gadget_value(text, frame_.input_pane());
  const bool saved = save_with_no_room_past(4096);
  EXPECT_FALSE(saved);
  const std::vector<fs::path> copies = copies_kept();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(bytes_of(copies.front().string()), "outv 1\r\n");
  EXPECT_THAT(strip(), HasSubstr("its old text is kept in " + copies.front().string()));
  EXPECT_THAT(strip(), ::testing::Not(HasSubstr("the file on disk is as it was")));
  EXPECT_EQ(toolkit::gadget_value(frame_.input_pane()), text);
}

TEST_F(Saving, ALinkThatNamesNoFileIsRefusedAndLeftALink) {
  const std::string dangling = (folder_ / "dangling.cos").string();
  fs::create_symlink(folder_ / "gone.cos", dangling);
  const std::string loop = (folder_ / "loop.cos").string();
  fs::create_symlink(loop, loop);
  for (const auto& [path, told] :
       {std::pair{dangling,
                  "is a link to " + (folder_ / "gone.cos").string() + ", which is not there"},
        std::pair{loop, std::string("is a loop of links")}}) {
    SCOPED_TRACE(path);
    try {
      replace_file(path, "outv 5\n", FileAccess::kAsItWas);
      ADD_FAILURE() << "the link was written over";
    } catch (const FileError& error) {
      EXPECT_THAT(std::string("it ") + error.what(), HasSubstr(told));
    }
    EXPECT_TRUE(fs::is_symlink(path));
  }
  EXPECT_FALSE(fs::exists(folder_ / "gone.cos"));
}

// A file that its user may write in a folder that they may not: a new file
// cannot be made beside it, so it is written in place.
TEST_F(Saving, AFileInAFolderThatMayNotBeWrittenIsSavedInPlace) {
  if (getuid() != 0) {
    GTEST_SKIP() << "needs root, to be a user for whom the folder is closed";
  }
  const fs::path closed = folder_ / "closed";
  fs::create_directories(closed);
  const std::string file = (closed / "mod.cos").string();
  std::ofstream(file, std::ios::binary) << "outv 1\n";
  const fs::path state = folder_ / "nobody-state";
  fs::create_directories(state);
  ASSERT_EQ(chown(state.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chown(closed.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(closed.c_str(), 0500), 0);
  const pid_t child = fork();
  if (child == 0) {
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) {
      _exit(2);
    }
    try {
      replace_file(file, "outv 6\n", FileAccess::kAsItWas);
    } catch (...) {
      _exit(1);
    }
    _exit(0);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(bytes_of(file), "outv 6\n");
  chmod(closed.c_str(), 0700);
}

}  // namespace
}  // namespace quorlin::app
