// The history's file on Linux: its mode, and what is not ours in its place.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/choice_file.h"
#include "app/history.h"
#include "app/history_file.h"
#include "app/quorlin_frame.h"
#include "toolkit/commands.h"
#include "toolkit/recording/recording_frame_manager.h"

namespace quorlin::app {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Gives each test a path two levels below a folder that does not exist yet, so a write has to
// create the parents itself. The tests look at the real file system from outside, with stat and
// directory listings, to check what read_history and write_history leave behind.
class HistoryFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time apart, and the test's name
    // keeps the tests of one program apart.
    folder_ = fs::temp_directory_path() /
              ("quorlin-history-test-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    path_ = (folder_ / "state" / "quorlin" / "history").string();
  }
  void TearDown() override {
    // The owner needs read, write and search rights on the folder before remove_all can empty it.
    // The result is ignored, since a test may have made no folder at all.
    chmod(folder_.c_str(), 0700);
    fs::remove_all(folder_);
  }
  // A file that cannot be opened gives an empty string here, so compare with text that is not
  // empty when the file's existence matters.
  static std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Finds the files moved aside by the start of their name, since what follows the dash is not
  // fixed here. The parent folder must exist, or directory_iterator throws.
  std::vector<fs::path> set_aside() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(fs::path(path_).parent_path())) {
      if (entry.path().filename().string().rfind("history.unreadable-", 0) == 0) {
        found.push_back(entry.path());
      }
    }
    return found;
  }

  fs::path folder_;
  std::string path_;
};

TEST_F(HistoryFile, IsWrittenForTheUserAloneAndReadBack) {
  // A missing file is the normal first start: it gives no entries and also no notice.
  EXPECT_TRUE(read_history(path_).entries.empty()) << "no file yet";
  EXPECT_TRUE(read_history(path_).notice.empty());
  write_history(path_, {"outv 1", "a\nb"});
  struct stat info = {};
  ASSERT_EQ(stat(path_.c_str(), &info), 0);
  // The mask 07777 drops the file type but keeps the set-id and sticky bits with the permissions,
  // so the match is exact: read and write for the owner and nothing else.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  // The folder was made by write_history, not by the test, so its mode is that function's doing
  // too.
  ASSERT_EQ(stat(fs::path(path_).parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_THAT(read_history(path_).entries, ElementsAre("outv 1", "a\nb"));
  // A second write replaces the whole file; if it appended, three entries would come back.
  write_history(path_, {"next"});
  EXPECT_THAT(read_history(path_).entries, ElementsAre("next"));
  // Counts the folder's entries by walking to the end iterator. The one that may remain is the
  // history itself.
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path_).parent_path()),
                          fs::directory_iterator()),
            1)
      << "no draft is left beside it";
}

// What is not our history is never followed nor lost: it is moved aside,
// and that is said.
TEST_F(HistoryFile, WhatCannotBeReadIsSetAsideAndKept) {
  fs::create_directories(fs::path(path_).parent_path());
  fs::permissions(fs::path(path_).parent_path(), fs::perms::owner_all);
  const fs::path target = folder_ / "elsewhere";
  const struct {
    const char* name;
    std::function<void()> make;
    const char* told;
  } cases[] = {
      {"garbage", [&] { std::ofstream(path_) << "not\\a history\n"; },
       "is not in the form that Quorlin writes"},
      {"link",
       [&] {
         std::ofstream(target) << "secret\n";
         fs::create_symlink(target, path_);
       },
       "could not be opened"},
      {"folder", [&] { fs::create_directory(path_); }, "is not a plain file of yours"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    const HistoryRead read = read_history(path_);
    EXPECT_TRUE(read.entries.empty());
    EXPECT_THAT(read.notice, HasSubstr(c.told));
    EXPECT_THAT(read.notice, HasSubstr("it was kept as " + path_ + ".unreadable-"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(path_))) << "it is out of the way";
    ASSERT_EQ(set_aside().size(), 1u);
    write_history(path_, {"fresh"});
    EXPECT_THAT(read_history(path_).entries, ElementsAre("fresh"));
    fs::remove_all(set_aside().front());
    fs::remove(path_);
  }
  EXPECT_EQ(contents(target), "secret\n") << "the link's target was neither read nor written";
}

TEST_F(HistoryFile, AFailedWriteSaysWhyAndLeavesTheOldOne) {
  // Root writes where permissions forbid it, so the draft's name is taken
  // by a folder that cannot be removed or replaced instead.
  write_history(path_, {"old"});
  // Has to match the draft name that write_history forms for this process. With another name the
  // obstacle would stand in nobody's way and the write would succeed.
  const std::string draft = path_ + ".quorlin-new-" + std::to_string(getpid());
  fs::create_directory(draft);
  // Something inside makes the folder impossible to remove with a plain remove or to replace by a
  // rename.
  fs::create_directory(fs::path(draft) / "busy");
  try {
    write_history(path_, {"new"});
    ADD_FAILURE() << "the write was said to work";
  } catch (const std::runtime_error& error) {
    EXPECT_THAT(error.what(), HasSubstr("could not write the history "));
  }
  // The old entries are still whole, so the failure came before the history itself was touched.
  EXPECT_THAT(read_history(path_).entries, ElementsAre("old"));
}

class HistoryInTheWindow : public HistoryFile {
 protected:
  // Answers each command with its own text.
  class EchoRoute final : public route::Route {
   public:
    // Ignores the time limit and the cancel flag, so an Inject in these tests is answered at once.
    link::ExchangeResult exchange(std::string_view text, std::chrono::milliseconds,
                                  const std::atomic<bool>*) override {
      link::ExchangeResult result;
      result.outcome = link::Outcome::kAnswered;
      result.reply = std::string(text);
      return result;
    }
    std::string where() const override { return "an echo"; }
  };

  // Sets the route and the history's path before the frame is shown. The caller owns the frame,
  // and a test imitates a restart by letting one go and calling this again.
  std::unique_ptr<QuorlinFrame> start() {
    auto frame = std::make_unique<QuorlinFrame>();
    frame->set_route(std::make_unique<EchoRoute>());
    frame->keep_history_in(path_);
    toolkit::show_frame(*frame);
    return frame;
  }
  std::string input(QuorlinFrame& frame) { return toolkit::gadget_value(frame.input_pane()); }

  toolkit::RecordingFrameManager manager_;
  // Declared after manager_, whose address it holds, so it is constructed later and destroyed
  // earlier.
  toolkit::FrameManagerScope scope_{&manager_};
};

TEST_F(HistoryInTheWindow, CtrlUpAfterARestartShowsTheCommandsNewestFirst) {
  {
    // This frame ends with the block, so the second one can know the two commands only from the
    // file.
    const auto frame = start();
    for (const char* command : {"outv 1", "outv 2"}) {
      toolkit::set_gadget_value(command, frame->input_pane());
      toolkit::RecordingFrameManager::press(*frame, toolkit::ctrl(toolkit::Key::kEnter));
    }
  }
  const auto frame = start();
  // The unfinished text is what the walk has to give back at its end. The steps go to outv 2, outv
  // 1, and stay there; since the third press moved nothing, two steps down are enough to return to
  // it.
  toolkit::set_gadget_value("half typed", frame->input_pane());
  const auto up = toolkit::ctrl(toolkit::Key::kUp);
  const auto down = toolkit::ctrl(toolkit::Key::kDown);
  ASSERT_TRUE(toolkit::RecordingFrameManager::press(*frame, up));
  EXPECT_EQ(input(*frame), "outv 2");
  toolkit::RecordingFrameManager::press(*frame, up);
  EXPECT_EQ(input(*frame), "outv 1");
  toolkit::RecordingFrameManager::press(*frame, up);
  EXPECT_EQ(input(*frame), "outv 1") << "the oldest stays";
  toolkit::RecordingFrameManager::press(*frame, down);
  toolkit::RecordingFrameManager::press(*frame, down);
  EXPECT_EQ(input(*frame), "half typed");
}

TEST_F(HistoryInTheWindow, AHistoryThatCannotBeReadIsSaidOnceInTheStrip) {
  fs::create_directories(fs::path(path_).parent_path());
  fs::permissions(fs::path(path_).parent_path(), fs::perms::owner_all);
  std::ofstream(path_) << "bad\\escape\n";
  const auto frame = start();
  const std::string said = dynamic_cast<toolkit::MessageStrip&>(frame->message_pane()).message();
  EXPECT_THAT(said, HasSubstr("is not in the form that Quorlin writes; it was kept as "));
  ASSERT_EQ(set_aside().size(), 1u);
  EXPECT_EQ(contents(set_aside().front()), "bad\\escape\n");
}

TEST_F(HistoryInTheWindow, AGameChosenInTheMenuIsKeptBesideTheHistory) {
  // Names a file in the history's own folder, which the test does not create beforehand.
  const std::string saved = (fs::path(path_).parent_path() / "connection").string();
  const auto frame = start();
  frame->keep_choice_in(saved);
  toolkit::RecordingFrameManager::choose_item(*frame, "Game", "Docking Station");
  // The way is written as well, although only the game was chosen in the menu.
  EXPECT_EQ(contents(saved), "game=Docking Station\nway=automatic\n");
  struct stat info = {};
  ASSERT_EQ(stat(saved.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  // Reads the file back through the app's own reader, which shows that the text compared above is
  // also a form it accepts.
  const ChoiceRead read = read_choice(saved);
  ASSERT_TRUE(read.choice.has_value());
  EXPECT_EQ(read.choice->game, "Docking Station");
}

TEST_F(HistoryInTheWindow, TwoWindowsThatSendInTurnKeepEveryCommandAndEveryFile) {
  const auto first = start();
  const auto second = start();
  const std::string recent = (fs::path(path_).parent_path() / "recent").string();
  first->keep_recent_files_in(recent);
  second->keep_recent_files_in(recent);
  int n = 0;
  for (QuorlinFrame* frame : {first.get(), second.get(), first.get(), second.get()}) {
    ++n;
    toolkit::set_gadget_value("outv " + std::to_string(n), frame->input_pane());
    toolkit::RecordingFrameManager::press(*frame, toolkit::ctrl(toolkit::Key::kEnter));
    frame->add_recent_file("/mods/" + std::to_string(n) + ".cos");
  }
  EXPECT_THAT(read_history(path_).entries, ElementsAre("outv 1", "outv 2", "outv 3", "outv 4"));
  EXPECT_THAT(read_state_list("the recent files", recent).entries,
              ElementsAre("/mods/4.cos", "/mods/3.cos", "/mods/2.cos", "/mods/1.cos"));
  toolkit::set_gadget_value("", first->input_pane());
  toolkit::RecordingFrameManager::press(*first, toolkit::ctrl(toolkit::Key::kUp));
  EXPECT_EQ(input(*first), "outv 3") << "its last send read the others' commands too";
}

// Two programs that keep commands at the same moment, each many times.
TEST_F(HistoryFile, TwoProcessesAddingAtOnceLoseNoEntry) {
  constexpr int kEach = 200;
  std::vector<pid_t> children;
  for (const char* who : {"a", "b"}) {
    const pid_t child = fork();
    if (child == 0) {
      int status = 0;
      try {
        for (int i = 0; i < kEach; ++i) {
          update_state_list("the history", path_, [&](std::vector<std::string>& entries) {
            History::add_to(entries, std::string(who) + std::to_string(i));
          });
        }
      } catch (...) {
        status = 1;
      }
      _exit(status);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::vector<std::string> entries = read_history(path_).entries;
  EXPECT_EQ(entries.size(), 2u * kEach);
  for (const char* who : {"a", "b"}) {
    for (int i = 0; i < kEach; ++i) {
      EXPECT_NE(std::find(entries.begin(), entries.end(), std::string(who) + std::to_string(i)),
                entries.end());
    }
  }
}

// A state folder that is not the user's own private folder is neither read
// from nor written to.
TEST_F(HistoryFile, AStateFolderThatIsNotOnlyTheUsersIsNotUsed) {
  const fs::path folder = fs::path(path_).parent_path();
  const fs::path elsewhere = folder_ / "elsewhere";
  const struct {
    const char* name;
    std::function<bool()> make;
    const char* told;
  } cases[] = {
      {"a link",
       [&] {
         fs::create_directories(elsewhere);
         fs::permissions(elsewhere, fs::perms::owner_all);
         fs::create_directories(folder.parent_path());
         fs::create_directory_symlink(elsewhere, folder);
         return true;
       },
       "is a link, so it is not followed"},
      {"open to all",
       [&] {
         fs::create_directories(folder);
         fs::permissions(folder, fs::perms::all);
         return true;
       },
       "has the access rights 0777 instead of 0700"},
      {"another user's",
       [&] {
         fs::create_directories(folder);
         fs::permissions(folder, fs::perms::all);
         return getuid() == 0 && chown(folder.c_str(), 65534, 65534) == 0;
       },
       "belongs to another user (uid 65534)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_);
    if (!c.make()) {
      continue;  // giving a folder away needs root
    }
    std::ofstream(folder / "history") << "outv 1\n";
    const HistoryRead read = read_history(path_);
    EXPECT_TRUE(read.entries.empty());
    EXPECT_THAT(read.notice, HasSubstr(c.told));
    EXPECT_THROW(write_history(path_, {"outv 2"}), std::runtime_error);
    EXPECT_EQ(contents(folder / "history"), "outv 1\n") << "nothing was written there";
    EXPECT_FALSE(fs::exists(elsewhere / "history.lock"));
  }
}

}  // namespace
}  // namespace quorlin::app
