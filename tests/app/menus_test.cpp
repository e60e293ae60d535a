// The main window's menus, status line, and .cos commands, over the
// recording back end.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/quorlin_frame.h"
#include "base/line_ends.h"
#include "report/report.h"
#include "route/route_to_game.h"
#include "toolkit/commands.h"
#include "toolkit/recording/recording_frame_manager.h"

namespace quorlin::app {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using toolkit::FrameManagerScope;
using toolkit::Key;
using toolkit::RecordingFrameManager;

// Answers each text with the next of its replies, the last one ever after,
// and keeps what it was sent.
class ScriptedRoute final : public route::Route {
 public:
  struct Answer {
    std::string reply;
    // The default lets a test write {"ok"} for an ordinary answer and name an outcome only where
    // it matters.
    link::Outcome outcome = link::Outcome::kAnswered;
  };
  // The route does not own sent, which must outlive its exchanges. Sharing the list lets a test
  // replace the route and go on reading one record.
  explicit ScriptedRoute(std::vector<Answer> answers, std::vector<std::string>* sent)
      : answers_(std::move(answers)), sent_(sent) {}
  link::ExchangeResult exchange(std::string_view text, std::chrono::milliseconds,
                                const std::atomic<bool>*) override {
    // Recorded before the answer is picked, because the index below counts this text too.
    sent_->emplace_back(text);
    // With two answers, the first text takes index min(1, 2) - 1 = 0, the second takes 1, and a
    // third again min(3, 2) - 1 = 1. The count is that of the shared list, so a route set after
    // earlier sends starts further along unless sent_ is cleared. There must be at least one
    // answer, or the subtraction wraps round.
    const Answer& answer = answers_[std::min(sent_->size(), answers_.size()) - 1];
    link::ExchangeResult result;
    result.outcome = answer.outcome;
    result.reply = answer.reply;
    return result;
  }
  std::string where() const override { return "a test's route"; }

 private:
  std::vector<Answer> answers_;
  std::vector<std::string>* sent_;
};

// Drives a whole QuorlinFrame without a screen or a game. Commands go in through the recording
// manager, what was sent is read from sent_, and what the user would see comes from the panes or
// the manager's log.
class Menus : public ::testing::Test {
 protected:
  void SetUp() override {
    toolkit::show_frame(frame_);
    // Replaces whatever route the frame began with, so a test's commands stay inside the test.
    frame_.set_route(
        std::make_unique<ScriptedRoute>(std::vector<ScriptedRoute::Answer>{{"ok"}}, &sent_));
  }
  // The new route writes to the same sent_ as the old one, so the texts sent earlier still count
  // when it picks a reply.
  void answer(std::vector<ScriptedRoute::Answer> answers) {
    frame_.set_route(std::make_unique<ScriptedRoute>(std::move(answers), &sent_));
  }
  std::string strip() {
    // The cast is to a reference, so a pane of another kind throws and fails the test instead of
    // giving a null pointer.
    return dynamic_cast<toolkit::MessageStrip&>(frame_.message_pane()).message();
  }
  std::string status() { return dynamic_cast<toolkit::StatusLine&>(frame_.status_pane()).status(); }

  // The order of these members matters: the manager is in place before the frame is made, and the
  // frame is gone before the scope and the manager are.
  RecordingFrameManager manager_;
  FrameManagerScope scope_{&manager_};
  QuorlinFrame frame_;
  std::vector<std::string> sent_;
};

TEST_F(Menus, AreMadeFromOneTableWithTheirKeystrokes) {
  std::vector<std::string> menus;
  for (const std::string& entry : manager_.log()) {
    if (entry.rfind("menu ", 0) == 0) {
      menus.push_back(entry);
    }
  }
  const std::string connection = route::has_wine_way()
                                     ? "menu Connection: [Automatic] [Game under Wine...] "
                                       "[Engine over TCP...]"
                                     : "menu Connection: [Automatic] [Engine over TCP...]";
  EXPECT_THAT(menus, ElementsAre("menu File: [New Ctrl+N] [Open... Ctrl+O] [Save Ctrl+S] [Save "
                                 "As... Ctrl+Shift+S] | [Quit Ctrl+Q]",
                                 "menu Edit: [Find... Ctrl+F] [Find Next F3] [Find Previous "
                                 "Shift+F3] [Replace... Ctrl+H] [Go to Line... Ctrl+G] | [Toggle "
                                 "Comment Ctrl+/]",
                                 "menu View: [Console and Log Ctrl+Shift+L] [Copy Log] [Clear "
                                 "Log] [Save Log As...] | [Zoom In Ctrl+Plus] [Zoom Out "
                                 "Ctrl+Minus] [Actual Size Ctrl+0]",
                                 "menu Run: [Inject Ctrl+Enter] [Inject Selection Ctrl+E] [Inject "
                                 "Line Ctrl+L] | [Install .cos Ctrl+Shift+Enter] [Install Script "
                                 "at Caret Ctrl+I] [Remove: Run the Removal Script Ctrl+Shift+R] "
                                 "[Remove What Went In] | [Previous Command Ctrl+Up] [Next Command "
                                 "Ctrl+Down]",
                                 "menu Game: [Creatures Adventures] [Creatures 3] [Docking "
                                 "Station] [Other...]",
                                 connection, "menu Help: [About]"));
}

TEST_F(Menus, KeystrokesChooseTheirItems) {
  toolkit::set_gadget_value("outv 1", frame_.input_pane());
  ASSERT_TRUE(RecordingFrameManager::press(frame_, toolkit::ctrl(Key::kEnter)));
  EXPECT_THAT(sent_, ElementsAre("outv 1"));
  EXPECT_EQ(toolkit::gadget_value(frame_.result_pane()), "ok");

  // Without this the log would still hold the entries from showing the frame and from the Inject
  // above.
  manager_.clear_log();
  ASSERT_TRUE(RecordingFrameManager::press(frame_, toolkit::ctrl('Q')));
  EXPECT_THAT(manager_.log(), ElementsAre("close"));
  // No item has this keystroke, and press() reports that by returning false.
  EXPECT_FALSE(RecordingFrameManager::press(frame_, toolkit::ctrl('Z')));
}

TEST_F(Menus, TheStatusLineNamesTheGameWhereCommandsGoAndTheLastOutcome) {
  EXPECT_EQ(status().rfind("Game: Creatures Adventures  |  To: ", 0), 0u) << status();
  route::RouteChoice choice;
  choice.game = "Creatures 3";
  frame_.set_choice(choice);
  toolkit::set_gadget_value("outv 1", frame_.input_pane());
  RecordingFrameManager::choose_item(frame_, "Run", "Inject");
  EXPECT_THAT(status(), ::testing::StartsWith(
                            "Game: Creatures 3  |  To: a test's route  |  Last: answered in "));
  EXPECT_THAT(status(), ::testing::EndsWith(" ms"));
  answer({{"", link::Outcome::kNoAnswer}});
  RecordingFrameManager::choose_item(frame_, "Run", "Inject");
  EXPECT_THAT(status(), HasSubstr("Last: no answer after "));
}

TEST_F(Menus, TheGameMenuChecksTheGameAndSwitchesTheRouteToAnother) {
  // The mark has to move with the choice: the old game loses it when the new one gets it.
  EXPECT_TRUE(RecordingFrameManager::checked(frame_, "Game", "Creatures Adventures"));
  EXPECT_FALSE(RecordingFrameManager::checked(frame_, "Game", "Creatures 3"));
  RecordingFrameManager::choose_item(frame_, "Game", "Creatures 3");
  EXPECT_EQ(frame_.game(), "Creatures 3");
  EXPECT_TRUE(RecordingFrameManager::checked(frame_, "Game", "Creatures 3"));
  EXPECT_FALSE(RecordingFrameManager::checked(frame_, "Game", "Creatures Adventures"));
  EXPECT_EQ(status().rfind("Game: Creatures 3  |  To: ", 0), 0u) << status();
  EXPECT_THAT(status(), ::testing::Not(HasSubstr("a test's route"))) << "a new route was made";
}

// Answers only when its wait was not ended.
class WaitingRoute final : public route::Route {
 public:
  link::ExchangeResult exchange(std::string_view, std::chrono::milliseconds,
                                const std::atomic<bool>* cancel) override {
    link::ExchangeResult result;
    // Looks at the flag once and does not wait. A null flag means that the caller offers no way to
    // cancel, and then it answers.
    result.outcome = cancel != nullptr && cancel->load() ? link::Outcome::kInterrupted
                                                         : link::Outcome::kAnswered;
    return result;
  }
  std::string where() const override { return "a waiting route"; }
};

TEST_F(Menus, EscapeDuringAWaitEndsItAndTheStripSaysSo) {
  frame_.set_route(std::make_unique<WaitingRoute>());
  manager_.escape_while_waiting();
  toolkit::set_gadget_value("outv 1", frame_.input_pane());
  RecordingFrameManager::choose_item(frame_, "Run", "Inject");
  EXPECT_EQ(strip(), report::kCancelled);
  EXPECT_THAT(status(), HasSubstr("Last: cancelled after "));
  toolkit::set_gadget_value("scrp 1 2 3 4 outv 1 endm", frame_.input_pane());
  RecordingFrameManager::choose_item(frame_, "Run", "Install .cos");
  EXPECT_EQ(strip(), "cancelled before the event script 1 2 3 4 was sent; the game has none of it")
      << "Escape came before the first part went";
}

TEST_F(Menus, OtherAsksForTheGamesName) {
  // A nullopt stands for a question that the user cancelled. Answers are queued before the item is
  // chosen, because the question is asked and answered inside choose_item.
  manager_.answer_next(std::nullopt);
  RecordingFrameManager::choose_item(frame_, "Game", "Other...");
  EXPECT_EQ(frame_.game(), "Creatures Village") << "cancelled: nothing changes";
  manager_.answer_next("My Engine Game");
  RecordingFrameManager::choose_item(frame_, "Game", "Other...");
  EXPECT_EQ(frame_.game(), "My Engine Game");
  // The name is not one the menu lists, so the mark goes to the item that asked for it.
  EXPECT_TRUE(RecordingFrameManager::checked(frame_, "Game", "Other..."));
  EXPECT_EQ(status().rfind("Game: My Engine Game  |  ", 0), 0u) << status();
}

TEST_F(Menus, TheConnectionMenuAsksForAPortAndRefusesABadOne) {
  EXPECT_TRUE(RecordingFrameManager::checked(frame_, "Connection", "Automatic"));
  manager_.answer_next("70000");
  RecordingFrameManager::choose_item(frame_, "Connection", "Engine over TCP...");
  EXPECT_EQ(strip(),
            "the port must be a whole number from 1 to 65535, not \"70000\"; the connection is "
            "as it was");
  EXPECT_TRUE(RecordingFrameManager::checked(frame_, "Connection", "Automatic"));
  manager_.answer_next("20001");
  RecordingFrameManager::choose_item(frame_, "Connection", "Engine over TCP...");
  EXPECT_TRUE(
      RecordingFrameManager::checked(frame_, "Connection", "Engine over TCP (port 20001)..."))
      << "the item shows the port";
  EXPECT_EQ(frame_.choice().port, 20001);
  EXPECT_THAT(status(), HasSubstr("20001")) << "the status line names where commands go now";
  RecordingFrameManager::choose_item(frame_, "Connection", "Automatic");
  EXPECT_TRUE(RecordingFrameManager::checked(frame_, "Connection", "Automatic"));
}

constexpr const char* kMod =
    "* a mod\n"
    "scrp 2 8 53200 12\n"
    "  outv 1\n"
    "endm\n"
    "setv game \"mymod\" 1\n"
    "rscr\n"
    "delg \"mymod\"\n";

TEST_F(Menus, InstallCosSendsTheEventScriptsThenTheInstallScript) {
  toolkit::set_gadget_value(kMod, frame_.input_pane());
  ASSERT_TRUE(RecordingFrameManager::press(frame_, toolkit::ctrl_shift(Key::kEnter)));
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[0].rfind("scrp 2 8 53200 12\n", 0), 0u) << sent_[0];
  EXPECT_THAT(sent_[1], HasSubstr("setv game \"mymod\" 1"));
  EXPECT_THAT(sent_[1], ::testing::Not(HasSubstr("delg"))) << "the removal stays behind";
  EXPECT_EQ(strip(),
            "Installed: the game took the event script 2 8 53200 12 and the install script; the "
            "log lists them.");
  EXPECT_EQ(toolkit::gadget_value(frame_.result_pane()), "ok\nok\n");

  sent_.clear();
  RecordingFrameManager::choose_item(frame_, "Run", "Remove: Run the Removal Script");
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_THAT(sent_[0], HasSubstr("delg \"mymod\""));
  EXPECT_EQ(strip(), "Removed: the game ran the removal script.");
}

TEST_F(Menus, APartsErrorIsShownAtItsPlaceWithWhatTheGameTookBefore) {
  toolkit::set_gadget_value(kMod, frame_.input_pane());
  answer(
      {{"ok"}, {"Error: unknown command \"setv\" at line 3, column 1", link::Outcome::kGameError}});
  manager_.clear_log();
  RecordingFrameManager::choose_item(frame_, "Run", "Install .cos");
  EXPECT_EQ(strip(),
            "the game reported an error in the install script at line 5, column 1; its message "
            "is in the reply pane\nSent before it, and taken by the game: the event script 2 8 "
            "53200 12. To take them out again, choose Run > Remove What Went In.");
  const std::size_t at = std::string(kMod).find("setv");
  EXPECT_THAT(manager_.log(), Contains("caret " + std::to_string(at)));
  EXPECT_THAT(manager_.log(),
              Contains("marks line " + std::to_string(at) + "-" + std::to_string(at)));
}

// An install that stops part way can be taken out again: by the file's
// removal script, or without one, by scrx of each event script taken.
TEST_F(Menus, WhatWentInBeforeAFailedInstallIsTakenOutAgain) {
  const std::string mod =
      "scrp 2 8 53200 12\n  outv 1\nendm\nscrp 2 8 53200 13\n  outv 2\nendm\n"
      "scrp 2 8 53200 14\n  outv 3\nendm\n";
  const struct {
    const char* name;
    std::string text;
    const char* removal;
  } cases[] = {
      {"no removal script", mod, "scrx 2 8 53200 12\nscrx 2 8 53200 13\n"},
      {"a removal script", mod + "rscr\nscrx 2 8 53200 12\n", "scrx 2 8 53200 12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    toolkit::set_gadget_value(c.text, frame_.input_pane());
    answer({{""}, {""}, {"Error: no", link::Outcome::kGameError}, {""}});
    manager_.clear_log();
    RecordingFrameManager::choose_item(frame_, "Run", "Install .cos");
    EXPECT_THAT(strip(), HasSubstr("Sent before it, and taken by the game: 2 event scripts. To "
                                   "take them out again, choose Run > Remove What Went In."));
    EXPECT_THAT(manager_.log(), Contains(HasSubstr("script 2 of 3 \u2014 Escape cancels")))
        << "the status line tells how far the install is";
    EXPECT_THAT(status(), HasSubstr("Last: the game reported an error"));
    sent_.clear();
    RecordingFrameManager::choose_item(frame_, "Run", "Remove What Went In");
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_THAT(sent_[0], HasSubstr(c.removal));
    sent_.clear();
    RecordingFrameManager::choose_item(frame_, "Run", "Remove What Went In");
    EXPECT_TRUE(sent_.empty()) << "once";
  }
}

TEST_F(Menus, InstallScriptAtCaretSendsThatPartAlone) {
  const std::string mod =
      "scrp 2 8 53200 12\n  outv 1\nendm\nscrp 2 8 53200 13\n  outv 2\nendm\nouts \"i\"\n";
  toolkit::set_gadget_value(mod, frame_.input_pane());
  manager_.set_selection(frame_.input_pane(), {mod.find("outv 2"), mod.find("outv 2")});
  RecordingFrameManager::choose_item(frame_, "Run", "Install Script at Caret");
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_THAT(sent_[0], HasSubstr("outv 2"));
  EXPECT_THAT(sent_[0], ::testing::Not(HasSubstr("outv 1")));
  EXPECT_EQ(strip(), "Installed: the game took the event script 2 8 53200 13.");
  sent_.clear();
  manager_.set_selection(frame_.input_pane(), {mod.size() - 2, mod.size() - 2});
  RecordingFrameManager::choose_item(frame_, "Run", "Install Script at Caret");
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_THAT(sent_[0], HasSubstr("outs \"i\""));
  EXPECT_EQ(strip(), "Installed: the game took the install script.");
}

// Install .cos and Remove are kept in the history as what they were; a
// command's history entry and the log's entries say each exchange.
TEST_F(Menus, EachExchangeIsLoggedAndInstallsAreKeptAsWhatTheyWere) {
  toolkit::set_gadget_value("outv 1\n", frame_.input_pane());
  RecordingFrameManager::choose_item(frame_, "Run", "Inject");
  toolkit::set_gadget_value("scrp 1 2 3 4\n  outv 1\nendm\n", frame_.input_pane());
  RecordingFrameManager::choose_item(frame_, "Run", "Install .cos");
  frame_.settle_history();
  EXPECT_THAT(frame_.history().entries(),
              ElementsAre("outv 1\n", "* Install .cos of the input pane's text"));
  const std::string logged = toolkit::gadget_value(frame_.log_pane());
  EXPECT_THAT(logged, HasSubstr("] outv 1 (7 bytes)\n    to a test's route, answered in"));
  EXPECT_THAT(logged, HasSubstr("] Install .cos of the input pane's text\n"));
  EXPECT_THAT(logged, HasSubstr("  took the event script 1 2 3 4\n"));
  EXPECT_EQ(frame_.session_log().count(), 2u);
}

TEST_F(Menus, TheLogIsCopiedSavedAndCleared) {
  toolkit::set_gadget_value("outv 1", frame_.input_pane());
  RecordingFrameManager::choose_item(frame_, "Run", "Inject");
  const std::string logged = frame_.session_log().text();
  ASSERT_THAT(logged, HasSubstr("] outv 1\n"));
  RecordingFrameManager::choose_item(frame_, "View", "Copy Log");
  EXPECT_EQ(manager_.clipboard(), logged);
  EXPECT_EQ(strip(), "the log's 1 exchange is on the clipboard");

  const std::filesystem::path saved =
      std::filesystem::temp_directory_path() /
      ("quorlin-log-test-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
  manager_.answer_next(saved.string());
  RecordingFrameManager::choose_item(frame_, "View", "Save Log As...");
  std::string written;
  {
    std::ifstream in(saved, std::ios::binary);
    written.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
#ifdef _WIN32
  EXPECT_EQ(written, base::with_crlf(logged)) << "a Windows text file's line ends";
#else
  EXPECT_EQ(written, logged);
#endif
  std::filesystem::remove(saved);

  RecordingFrameManager::choose_item(frame_, "View", "Clear Log");
  EXPECT_EQ(toolkit::gadget_value(frame_.log_pane()), "");
  EXPECT_EQ(frame_.session_log().count(), 0u);
}

TEST_F(Menus, TextThatIsNoCosFileOrHasNoRemovalSendsNothing) {
  const struct {
    const char* name;
    const char* text;
    const char* item;
    const char* told;
  } cases[] = {
      {"no_removal", "outv 1\n", "Remove: Run the Removal Script",
       "the text has no removal script (a word rscr, then the commands that undo the install); "
       "nothing was sent"},
      {"unended_script", "scrp 2 8 53200 12\n  outv 1\n", "Install .cos",
       "the text cannot be sent as a .cos file: line 1: "},
      {"nothing_to_install", "* only a comment\n", "Install .cos",
       "the text holds no install script and no event scripts; nothing was sent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    toolkit::set_gadget_value(c.text, frame_.input_pane());
    RecordingFrameManager::choose_item(frame_, "Run", c.item);
    EXPECT_THAT(strip(), HasSubstr(c.told));
    EXPECT_THAT(sent_, ::testing::IsEmpty());
  }
}

}  // namespace
}  // namespace quorlin::app
