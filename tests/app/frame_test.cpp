// The main frame's logic, over the recording back end.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/quorlin_frame.h"
#include "toolkit/commands.h"
#include "toolkit/recording_frame_manager.h"

namespace quorlin::app {
namespace {

using ::testing::ElementsAre;
using toolkit::FrameManagerScope;
using toolkit::RecordingFrameManager;

class Frame : public ::testing::Test {
 protected:
  RecordingFrameManager manager_;
  FrameManagerScope scope_{&manager_};
};

TEST_F(Frame, DefaultsAndEmptyFieldsAtCreation) {
  const QuorlinFrame frame;
  EXPECT_EQ(frame.title(), "Quorlin for Creatures Adventures");
  EXPECT_THAT(
      manager_.log(),
      ElementsAre("initialize title=Quorlin for Creatures Adventures width=400 height=250"));
  EXPECT_EQ(frame.input_pane_pane(), nullptr);
  EXPECT_EQ(frame.inject_pane_pane(), nullptr);
  EXPECT_EQ(frame.result_pane_pane(), nullptr);
  EXPECT_EQ(frame.about_pane_pane(), nullptr);
}

TEST_F(Frame, ACreatorsValuesWin) {
  toolkit::FrameOptions options;
  options.title = "Mine";
  options.width = 640;
  const QuorlinFrame frame(options);
  EXPECT_EQ(frame.title(), "Mine");
  EXPECT_THAT(manager_.log(), ElementsAre("initialize title=Mine width=640 height=250"));
}

TEST_F(Frame, TheFirstLayoutRequestMakesEverythingInOrderAndLaterOnesNothing) {
  QuorlinFrame frame;
  manager_.clear_log();
  toolkit::Sheet* layout = frame.frame_layout();
  EXPECT_THAT(manager_.log(),
              ElementsAre("made text-editor", "made push-button Inject", "made push-button About",
                          "made row-layout", "made rich-text-editor", "made column-layout"));
  manager_.clear_log();
  EXPECT_EQ(frame.frame_layout(), layout);
  EXPECT_EQ(&frame.input_pane(), &frame.input_pane());
  EXPECT_EQ(&frame.result_pane(), &frame.result_pane());
  EXPECT_THAT(manager_.log(), ::testing::IsEmpty());

  auto* column = dynamic_cast<toolkit::ColumnLayout*>(layout);
  ASSERT_NE(column, nullptr);
  ASSERT_EQ(column->children().size(), 3u);
  EXPECT_EQ(column->children()[0].get(), &frame.input_pane());
  EXPECT_EQ(column->children()[2].get(), &frame.result_pane());
  auto* row = dynamic_cast<toolkit::RowLayout*>(column->children()[1].get());
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(row->children().size(), 2u);
  EXPECT_EQ(row->children()[0].get(), &frame.inject_pane());
  EXPECT_EQ(row->children()[1].get(), &frame.about_pane());
  EXPECT_EQ(dynamic_cast<toolkit::PushButton&>(frame.inject_pane()).label(), "Inject");
  EXPECT_EQ(dynamic_cast<toolkit::PushButton&>(frame.about_pane()).label(), "About");
}

TEST_F(Frame, APaneMadeBeforeTheLayoutIsTheOneTheLayoutUses) {
  QuorlinFrame frame;
  toolkit::Sheet& result = frame.result_pane();
  manager_.clear_log();
  auto* column = dynamic_cast<toolkit::ColumnLayout*>(frame.frame_layout());
  ASSERT_NE(column, nullptr);
  EXPECT_EQ(column->children()[2].get(), &result);
  EXPECT_THAT(manager_.log(),
              ElementsAre("made text-editor", "made push-button Inject", "made push-button About",
                          "made row-layout", "made column-layout"));
}

TEST_F(Frame, AGivenLayoutIsReturnedAndNothingIsMade) {
  auto given = std::make_shared<toolkit::TextEditor>();
  toolkit::FrameOptions options;
  options.layout = given;
  QuorlinFrame frame(options);
  manager_.clear_log();
  EXPECT_EQ(frame.frame_layout(), given.get());
  EXPECT_THAT(manager_.log(), ::testing::IsEmpty());
  EXPECT_EQ(frame.input_pane_pane(), nullptr);
}

TEST_F(Frame, TheCurrentFrameManagerIsPutBackAfterSuccessAndFailure) {
  QuorlinFrame frame;
  RecordingFrameManager other;
  const FrameManagerScope elsewhere(&other);
  frame.input_pane();
  EXPECT_EQ(toolkit::current_frame_manager(), &other);
  EXPECT_THAT(other.log(), ::testing::IsEmpty()) << "panes are made by the frame's own manager";

  manager_.refuse("push-button");
  EXPECT_THROW(frame.frame_layout(), std::runtime_error);
  EXPECT_EQ(toolkit::current_frame_manager(), &other);
  EXPECT_NE(frame.input_pane_pane(), nullptr) << "a pane made before the failure stays";
  EXPECT_EQ(frame.inject_pane_pane(), nullptr);

  manager_.refuse("rich-text-editor");
  EXPECT_THROW(frame.result_pane(), std::runtime_error);
  EXPECT_EQ(toolkit::current_frame_manager(), &other);
  EXPECT_EQ(frame.result_pane_pane(), nullptr);

  manager_.clear_log();
  EXPECT_NE(frame.frame_layout(), nullptr) << "a later request makes only what is missing";
  EXPECT_THAT(manager_.log(),
              ElementsAre("made push-button Inject", "made push-button About", "made row-layout",
                          "made rich-text-editor", "made column-layout"));
}

TEST_F(Frame, AFieldHoldingSomethingElseIsATypeError) {
  QuorlinFrame frame;
  struct NotASheet : toolkit::AbstractSheet {};
  frame.set_input_pane_pane(std::make_shared<NotASheet>());
  EXPECT_THROW(frame.input_pane(), toolkit::TypeError);
}

TEST_F(Frame, AboutShowsTheVersionNoticeAndTouchesNoPane) {
  QuorlinFrame frame;
  toolkit::show_frame(frame);
  toolkit::set_gadget_value("kept", frame.result_pane());
  manager_.clear_log();
  toolkit::activate(dynamic_cast<toolkit::PushButton&>(frame.about_pane()));
  ASSERT_EQ(manager_.log().size(), 1u);
  EXPECT_EQ(manager_.log()[0], std::string("notify information [Creatures Adventures Quorlin] ") +
                                   kAboutText + "\n\nCommands go to " + frame.route().where() +
                                   ".");
  EXPECT_EQ(std::string(kAboutText).rfind("Version 1.1\n", 0), 0u);
  EXPECT_EQ(std::count(kAboutText, kAboutText + std::string(kAboutText).size(), '\n'), 3);
  EXPECT_EQ(toolkit::gadget_value(frame.result_pane()), "kept");
}

TEST_F(Frame, AnErrorThatEscapesACommandIsShownAndTheCursorRestored) {
  QuorlinFrame frame;
  auto failing = std::make_shared<toolkit::PushButton>(toolkit::PushButtonOptions{
      "Fail", [](toolkit::Sheet& gadget) {
        toolkit::do_with_busy_cursor(toolkit::sheet_frame(gadget), toolkit::Cursor::kBusy,
                                     []() -> int { throw std::runtime_error("it broke"); });
      }});
  failing->attach(frame);
  manager_.clear_log();
  toolkit::activate(*failing);
  EXPECT_THAT(manager_.log(),
              ElementsAre("cursor busy", "cursor normal",
                          "notify error [Quorlin for Creatures Adventures] it broke"));
  EXPECT_EQ(frame.cursor(), toolkit::Cursor::kNormal);
}

// A route that answers every command with the same reply.
class AnsweringRoute final : public link::Route {
 public:
  explicit AnsweringRoute(std::string reply) : reply_(std::move(reply)) {}
  link::ExchangeResult exchange(std::string_view, std::chrono::milliseconds,
                                const std::atomic<bool>*) override {
    link::ExchangeResult result;
    result.outcome = link::Outcome::kAnswered;
    result.reply = reply_;
    return result;
  }
  std::string where() const override { return "a test's route"; }

 private:
  std::string reply_;
};

TEST_F(Frame, AReplyLongerThanThePaneTakesIsCutWithANotice) {
  QuorlinFrame frame;
  toolkit::show_frame(frame);
  frame.set_route(std::make_unique<AnsweringRoute>(std::string(kLongestShownReply, 'a') + "bcd"));
  manager_.clear_log();
  toolkit::activate(dynamic_cast<toolkit::PushButton&>(frame.inject_pane()));
  EXPECT_EQ(toolkit::gadget_value(frame.result_pane()), std::string(kLongestShownReply, 'a'));
  EXPECT_THAT(manager_.log(),
              ::testing::Contains("notify warning [Quorlin for Creatures Adventures] the game's "
                                  "reply is 1,048,579 characters long; the reply pane shows its "
                                  "first 1,048,576. For all of it, send the command with "
                                  "quorlin-inject, which prints it whole."));

  frame.set_route(std::make_unique<AnsweringRoute>(std::string(kLongestShownReply, 'b')));
  manager_.clear_log();
  toolkit::activate(dynamic_cast<toolkit::PushButton&>(frame.inject_pane()));
  EXPECT_EQ(toolkit::gadget_value(frame.result_pane()), std::string(kLongestShownReply, 'b'));
  EXPECT_THAT(manager_.log(), ::testing::Not(::testing::Contains(::testing::HasSubstr("notify"))))
      << "a reply that fits is shown whole, without a word";
}

}  // namespace
}  // namespace quorlin::app
