// Saving on Linux: a write that fails part-way, a file's permissions, and
// a link to the file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/file_commands.h"
#include "app/file_store.h"
#include "app/quorlin_frame.h"
#include "toolkit/commands.h"
#include "toolkit/recording_frame_manager.h"

namespace quorlin::app {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Each test starts with a frame that has a small CR LF file open, in a folder holding nothing
// else, and then saves under some condition of the file system. What counts is the state
// afterwards: the bytes on disk, the permissions, the link, the entries in the folder, and the
// pane with its modified mark.
class Saving : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("quorlin-saving-test-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    file_ = (folder_ / "mod.cos").string();
    std::ofstream(file_, std::ios::binary) << "outv 1\r\n";
    toolkit::show_frame(frame_);
    ASSERT_TRUE(open_path(frame_, file_));
  }
  void TearDown() override { fs::remove_all(folder_); }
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
  // The frame is a plain member, built along with the fixture, so the manager and its scope must
  // be declared before it to be in force when it is made.
  toolkit::FrameManagerScope scope_{&manager_};
  QuorlinFrame frame_;
  fs::path folder_;
  std::string file_;
};

// The disk fills part-way through the new file: a limit on the size of the
// files this process writes fails the write there, as a full disk does.
TEST_F(Saving, AWriteThatFailsPartWayLeavesTheFileAndTheTextAsTheyWere) {
  // The text has 65,543 bytes, far beyond the limit of 4096 set below, so the write gets well
  // under way before it fails.
  const std::string text = "outv 2\n" + std::string(64 * 1024, '*');
  toolkit::set_gadget_value(text, frame_.input_pane());
  struct rlimit before = {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  struct rlimit small = before;
  // Only the soft limit is lowered. A process may raise that again up to its hard limit without
  // privileges, which the restoring call below depends on.
  small.rlim_cur = 4096;
  // By default this signal ends the process. Ignored, it lets the write return with the error
  // "File too large", which the strip is expected to quote.
  const sighandler_t handler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked only after the limit and the handler are back, so no check can
  // leave the test early with them in force.
  const bool saved = save_file(frame_);
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, handler);
  EXPECT_FALSE(saved);
  EXPECT_EQ(bytes_of(file_), "outv 1\r\n");
  EXPECT_THAT(strip(), HasSubstr("could not save " + file_ + ": File too large"));
  EXPECT_THAT(strip(), HasSubstr("the file on disk is as it was, and the window still holds"));
  EXPECT_EQ(toolkit::gadget_value(frame_.input_pane()), text);
  EXPECT_TRUE(frame_.frame_manager().modified(frame_.input_pane()));
  // One entry in the folder means mod.cos alone.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1)
      << "the half-written file was left beside it";
  ASSERT_TRUE(save_file(frame_)) << strip();
  // The text's single line end becomes CR LF, as in the opened file: 65,543 bytes in the pane,
  // 65,544 on disk.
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

}  // namespace
}  // namespace quorlin::app
