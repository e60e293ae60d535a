// The File menu over the recording back end: files read and written as
// they were, and nothing lost to a close, an open, or another program.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/file_commands.h"
#include "app/quorlin_frame.h"
#include "toolkit/commands.h"
#include "toolkit/recording/recording_frame_manager.h"

namespace quorlin::app {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using toolkit::Answer;
using toolkit::RecordingFrameManager;

// Answers each command with "ok".
class OkRoute final : public route::Route {
 public:
  // The command, the time limit and the flag are all ignored and the reply comes at once, so a
  // test that sends a command needs no game and cannot wait on one.
  link::ExchangeResult exchange(std::string_view, std::chrono::milliseconds,
                                const std::atomic<bool>*) override {
    link::ExchangeResult result;
    result.outcome = link::Outcome::kAnswered;
    result.reply = "ok";
    return result;
  }
  std::string where() const override { return "a test's route"; }
};

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("quorlin-files-test-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::permissions(folder_, fs::perms::owner_all);  // as a state folder must be
    frame_ = start();
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A second call stands for the next run of the program: the new frame is given the same file of
  // recent names, and nothing else passes from the first frame to it.
  std::unique_ptr<QuorlinFrame> start() {
    auto frame = std::make_unique<QuorlinFrame>();
    frame->set_route(std::make_unique<OkRoute>());
    frame->keep_recent_files_in(path("recent"));
    toolkit::show_frame(*frame);
    return frame;
  }
  std::string path(const std::string& name) const { return (folder_ / name).string(); }
  // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
  // before the caller goes on. Binary mode keeps "\n" and "\r\n" as given on every platform.
  static void write(const std::string& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
  }
  // Binary mode again, so that line ends are compared as they lie on disk. A file that cannot be
  // opened gives an empty string, not an error.
  static std::string bytes_of(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  std::string pane() { return toolkit::gadget_value(frame_->input_pane()); }
  // Replaces the pane's whole text and does not add to it; a test that wants to append passes the
  // old text again with the new after it.
  void type(const std::string& text) { toolkit::set_gadget_value(text, frame_->input_pane()); }
  std::string strip() {
    return dynamic_cast<toolkit::MessageStrip&>(frame_->message_pane()).message();
  }
  std::string status() {
    return dynamic_cast<toolkit::StatusLine&>(frame_->status_pane()).status();
  }
  // True when an entry that begins with "ask" also holds `part`. Matching the beginning keeps
  // notices and messages with the same words from counting as questions.
  bool asked(const std::string& part) {
    for (const std::string& entry : manager_.log()) {
      if (entry.rfind("ask", 0) == 0 && entry.find(part) != std::string::npos) {
        return true;
      }
    }
    return false;
  }
  void choose(const std::string& item) {
    RecordingFrameManager::choose_item(*frame_, "File", item);
  }

  // Members are destroyed from the last to the first, so the frame goes while its manager is still
  // there. The scope must also follow the manager whose address it takes.
  RecordingFrameManager manager_;
  toolkit::FrameManagerScope scope_{&manager_};
  fs::path folder_;
  std::unique_ptr<QuorlinFrame> frame_;
};

// Each file comes back byte for byte, and an added line ends as its lines
// do, in its encoding.
TEST_F(Files, ASaveGivesBackTheBytesOpenedAndAddsLinesInTheirForm) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string pane;   // as the window holds it
    std::string added;  // after "outs \"\xE9\"" and a line end are added
  };
  // The pane holds one byte for each character and "\n" for each line end, whatever the file has:
  // C3 A9 on disk is E9 in the pane. A lone E9 is not valid UTF-8, so the first file is taken as
  // 8-bit. The last two hold only ASCII and count as UTF-8, which shows when the added E9 is
  // written as C3 A9.
  const Case cases[] = {
      {"8-bit, CR LF", "outs \"caf\xE9\"\r\nendm\r\n", "outs \"caf\xE9\"\nendm\n",
       "outs \"caf\xE9\"\r\nendm\r\nouts \"\xE9\"\r\n"},
      {"UTF-8 with BOM, LF", "\xEF\xBB\xBFouts \"caf\xC3\xA9\"\n", "outs \"caf\xE9\"\n",
       "\xEF\xBB\xBFouts \"caf\xC3\xA9\"\nouts \"\xC3\xA9\"\n"},
      {"UTF-8, CR", "outv 1\routv 2\r", "outv 1\noutv 2\n", "outv 1\routv 2\routs \"\xC3\xA9\"\r"},
      {"no line end", "outv 1", "outv 1", "outv 1outs \"\xC3\xA9\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = path("mod.cos");
    write(file, c.bytes);
    ASSERT_TRUE(open_path(*frame_, file)) << strip();
    EXPECT_EQ(pane(), c.pane);
    // This save comes before any typing, so a difference in the bytes could come only from reading
    // and writing them back.
    ASSERT_TRUE(save_file(*frame_)) << strip();
    EXPECT_EQ(bytes_of(file), c.bytes) << "the save changed bytes that the user did not";
    type(c.pane + "outs \"\xE9\"\n");
    ASSERT_TRUE(save_file(*frame_)) << strip();
    // The opened file has no line end to follow, so the added line gets the platform's own and the
    // expected bytes are put together here.
    if (std::string(c.name) == "no line end") {
      EXPECT_EQ(bytes_of(file), "outv 1outs \"\xC3\xA9\"" +
                                    std::string(kNativeLineEnd == LineEnd::kCrLf ? "\r\n" : "\n"));
    } else {
      EXPECT_EQ(bytes_of(file), c.added);
    }
  }
}

TEST_F(Files, SaveAsksForANameOnceAndTheStatusLineMarksUnsavedChanges) {
  type("outv 1\nouts \"x\"\n");
  const std::string file = path("new.cos");
  // The answer has to be queued before the key is pressed, since the dialog is opened and answered
  // within the press.
  manager_.answer_next(file);
  RecordingFrameManager::press(*frame_, toolkit::ctrl('S'));
  EXPECT_TRUE(asked("ask save"));
  EXPECT_EQ(bytes_of(file),
            kNativeLineEnd == LineEnd::kCrLf ? "outv 1\r\nouts \"x\"\r\n" : "outv 1\nouts \"x\"\n");
  EXPECT_THAT(status(), HasSubstr("File: new.cos  |  Game:"));
  type("outv 2\n");
  EXPECT_THAT(status(), HasSubstr("File: new.cos*  |"));
  // The first save's question is still in the log and would make the next check fail.
  manager_.clear_log();
  RecordingFrameManager::press(*frame_, toolkit::ctrl('S'));
  EXPECT_FALSE(asked("ask save")) << "the file has its name";
  EXPECT_EQ(bytes_of(file), kNativeLineEnd == LineEnd::kCrLf ? "outv 2\r\n" : "outv 2\n");
  EXPECT_THAT(status(), HasSubstr("File: new.cos  |"));
}

TEST_F(Files, TheLastFilesAreListedNewestFirstAndKeptForTheNextRun) {
  std::vector<std::string> files;
  // Twelve files are opened but the list holds ten, so f0 and f1 drop off its end.
  for (int k = 0; k < 12; ++k) {
    files.push_back(path("f" + std::to_string(k) + ".cos"));
    write(files.back(), "outv " + std::to_string(k) + "\n");
    ASSERT_TRUE(open_path(*frame_, files.back()));
  }
  // Opening a listed file again moves it to the front and adds no second entry: 11, 10 ... 2
  // becomes 5, 11, 10 ... 6, 4, 3, 2, still ten.
  ASSERT_TRUE(open_path(*frame_, files[5]));
  const std::vector<std::string> expected{files[5], files[11], files[10], files[9], files[8],
                                          files[7], files[6],  files[4],  files[3], files[2]};
  EXPECT_EQ(frame_->recent_files(), expected);
  EXPECT_THAT(manager_.log(), Contains(HasSubstr("[1 " + files[5] + "] [2 " + files[11] + "]")))
      << "the File menu lists them";
  std::unique_ptr<QuorlinFrame> next = start();
  EXPECT_EQ(next->recent_files(), expected);
  // The first frame is destroyed here; choose() and pane() work on frame_, so from now on they
  // reach the new one.
  frame_ = std::move(next);
  choose("2 " + files[11]);
  EXPECT_EQ(pane(), "outv 11\n");
  EXPECT_EQ(frame_->document().path, files[11]);
  manager_.clear_log();
  choose("Open...");
  EXPECT_TRUE(asked("ask open [" + files[11] + "]")) << "a file's dialog begins at it";
  choose("New");
  manager_.clear_log();
  choose("Open...");
  // Appending an empty name to a path adds the closing separator, which is how the dialog's
  // starting folder is written in the log.
  EXPECT_TRUE(asked("ask open [" + (folder_ / "").string() + "]"))
      << "a new text's dialog begins in the folder of the file used last";
}

TEST_F(Files, AFileChangedOnDiskIsWrittenOverOnlyWhenTheUserSaysSo) {
  const std::string file = path("mod.cos");
  write(file, "outv 1\n");
  ASSERT_TRUE(open_path(*frame_, file));
  // The new text also differs in length, so the change can be told even if both writes fall within
  // one tick of the file system's clock.
  write(file, "outv 2 * from another program, longer\n");
  type("outv 3\n");
  manager_.answer_yes_no_next(Answer::kNo);
  EXPECT_FALSE(save_file(*frame_));
  EXPECT_TRUE(asked("[File changed on disk]"));
  EXPECT_EQ(bytes_of(file), "outv 2 * from another program, longer\n");
  EXPECT_THAT(strip(), HasSubstr("changed on disk"));
  EXPECT_EQ(pane(), "outv 3\n");
  manager_.answer_yes_no_next(Answer::kYes);
  EXPECT_TRUE(save_file(*frame_));
  EXPECT_EQ(bytes_of(file), "outv 3\n");
  // The save just made altered the file too. The next one must compare with what that save left,
  // not with what was first opened, or it would ask about the program's own work.
  manager_.clear_log();
  type("outv 4\n");
  EXPECT_TRUE(save_file(*frame_));
  EXPECT_FALSE(asked("changed")) << "our own save is no change by another";
}

TEST_F(Files, ClosingOrOpeningOverUnsavedTextAsksFirst) {
  type("outs \"typed, never sent\"");
  frame_->frame_manager().close(*frame_);  // Cancel, as no answer is given
  EXPECT_THAT(manager_.log(), Contains("close refused"));
  EXPECT_TRUE(asked("The input pane's text has never been saved.\nSave them before closing?"));

  RecordingFrameManager::press(*frame_, toolkit::ctrl(toolkit::Key::kEnter));
  manager_.clear_log();
  frame_->frame_manager().close(*frame_);
  // Contains compares whole entries, so "close refused" would not pass for "close".
  EXPECT_THAT(manager_.log(), Contains("close")) << "the command sent is kept in the history";
  EXPECT_FALSE(asked("Unsaved"));

  const std::string first = path("first.cos");
  const std::string second = path("second.cos");
  write(first, "outv 1\n");
  write(second, "outv 2\n");
  ASSERT_TRUE(open_path(*frame_, first));
  type("outv 1 * changed\n");
  manager_.answer_yes_no_next(Answer::kNo);
  frame_->files_dropped({second});
  EXPECT_TRUE(
      asked("The changes to first.cos are not saved.\nSave them before opening second.cos?"));
  EXPECT_EQ(pane(), "outv 2\n") << "No lets the change go";
  EXPECT_EQ(bytes_of(first), "outv 1\n");

  type("outv 2 * changed\n");
  manager_.answer_yes_no_next(Answer::kYes);
  // Two answers are waiting for one menu choice: Yes for the unsaved text, then the path for the
  // Open dialog.
  manager_.answer_next(first);
  choose("Open...");
  EXPECT_EQ(bytes_of(second), "outv 2 * changed\n") << "Yes saved it first";
  EXPECT_EQ(pane(), "outv 1\n");

  type("outv 1 * changed again\n");
  manager_.answer_yes_no_next(Answer::kCancel);
  choose("New");
  EXPECT_EQ(pane(), "outv 1 * changed again\n") << "Cancel keeps all as it was";
  manager_.answer_yes_no_next(Answer::kNo);
  choose("New");
  EXPECT_EQ(pane(), "");
  EXPECT_EQ(frame_->document().path, "");
}

TEST_F(Files, WhatCannotBeOpenedIsSaidAndThePaneKeepsItsText) {
  type("outv 9");
  // With the typed text marked as unmodified, unsaved changes play no part in the refusals below.
  frame_->frame_manager().set_modified(frame_->input_pane(), false);
  write(path("zero.cos"), std::string("outv 1\nou\0s", 11));
  // The three bytes are one character, U+4E2D, which has no place in the pane's 8-bit text. Six
  // characters stand before it, hence column 7.
  write(path("wide.cos"), "outs \"\xE4\xB8\xAD\"\n");
  struct Case {
    std::string file;
    const char* says;
  };
  const Case cases[] = {
      {path("missing.cos"), "could not open "},
      {folder_.string(), "it is a folder"},
      {path("zero.cos"), "it holds a zero byte at line 2, column 3, so it is not a text file"},
      {path("wide.cos"), "U+4E2D at line 1, column 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_FALSE(open_path(*frame_, c.file));
    EXPECT_THAT(strip(), HasSubstr(c.says));
    EXPECT_THAT(strip(), HasSubstr("; the input pane is as it was"));
    EXPECT_EQ(pane(), "outv 9");
  }
}

TEST_F(Files, AFileNamedAtStartIsOpenedOrMadeBySave) {
  const std::string file = path("later.cos");
  // The missing file is no failure at start: its path becomes the document's, which is why the
  // save below asks for no name.
  open_at_start(*frame_, file);
  EXPECT_EQ(strip(), file + " does not exist yet; Save makes it");
  EXPECT_THAT(status(), HasSubstr("File: later.cos"));
  type("outv 1\n");
  ASSERT_TRUE(save_file(*frame_));
  EXPECT_FALSE(asked("ask save"));
  EXPECT_TRUE(fs::exists(file));
  const std::unique_ptr<QuorlinFrame> again = start();
  open_at_start(*again, file);
  EXPECT_EQ(toolkit::gadget_value(again->input_pane()), "outv 1\n");
}

TEST_F(Files, DroppedFilesOpenTheFirst) {
  write(path("a.cos"), "outv 1\n");
  write(path("b.cos"), "outv 2\n");
  // One window holds one file, so the first is opened and the strip tells how many were dropped.
  frame_->files_dropped({path("a.cos"), path("b.cos")});
  EXPECT_EQ(pane(), "outv 1\n");
  EXPECT_THAT(strip(), HasSubstr("2 files were dropped"));
}

}  // namespace
}  // namespace quorlin::app
