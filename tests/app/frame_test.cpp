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
#include "toolkit/recording/recording_frame_manager.h"

namespace quorlin::app {
namespace {

using ::testing::ElementsAre;
using toolkit::FrameManagerScope;
using toolkit::RecordingFrameManager;

// The recording manager writes down each thing asked of it, and most tests clear that log, do one
// thing to a frame and compare the entries in order. The scope makes this manager the current one,
// which a frame needs when it is created because it keeps it for all its later panes. Answers from
// the game come from small routes that return a fixed result or throw, so what the frame does with
// each outcome is seen without a game.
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
  // The accessors ending in pane_pane read a field as it is and make nothing, while input_pane()
  // and its like make the pane on first use. Only the former can show that a field is still empty.
  EXPECT_EQ(frame.input_pane_pane(), nullptr);
  EXPECT_EQ(frame.inject_pane_pane(), nullptr);
  EXPECT_EQ(frame.result_pane_pane(), nullptr);
  EXPECT_EQ(frame.about_pane_pane(), nullptr);
}

TEST_F(Frame, ACreatorsValuesWin) {
  toolkit::FrameOptions options;
  options.title = "Mine";
  // The height is left unset, so the log below must show the given 640 beside the default 250.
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
                          "made row-layout", "made message-strip", "made rich-text-editor",
                          "made status-line", "made line-entry", "made rich-text-editor",
                          "made panel", "made column-layout"));
  manager_.clear_log();
  EXPECT_EQ(frame.frame_layout(), layout);
  EXPECT_EQ(&frame.input_pane(), &frame.input_pane());
  EXPECT_EQ(&frame.result_pane(), &frame.result_pane());
  EXPECT_THAT(manager_.log(), ::testing::IsEmpty());

  auto* column = dynamic_cast<toolkit::ColumnLayout*>(layout);
  ASSERT_NE(column, nullptr);
  ASSERT_EQ(column->children().size(), 6u);
  EXPECT_EQ(column->children()[0].get(), &frame.input_pane());
  EXPECT_EQ(column->children()[2].get(), &frame.message_pane());
  EXPECT_EQ(column->children()[3].get(), &frame.result_pane());
  EXPECT_EQ(column->children()[4].get(), &frame.console_panel());
  EXPECT_FALSE(frame.console_panel().shown()) << "a player who never opens it never sees it";
  EXPECT_EQ(column->children()[5].get(), &frame.status_pane());
  EXPECT_EQ(frame.message_strip(), &frame.message_pane());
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
  EXPECT_EQ(column->children()[3].get(), &result);
  EXPECT_THAT(
      manager_.log(),
      ElementsAre("made text-editor", "made push-button Inject", "made push-button About",
                  "made row-layout", "made message-strip", "made status-line", "made line-entry",
                  "made rich-text-editor", "made panel", "made column-layout"));
}

TEST_F(Frame, AGivenLayoutIsReturnedAndNothingIsMade) {
  auto given = std::make_shared<toolkit::TextEditor>();
  toolkit::FrameOptions options;
  options.layout = given;
  QuorlinFrame frame(options);
  manager_.clear_log();
  EXPECT_EQ(frame.frame_layout(), given.get());
  EXPECT_THAT(manager_.log(), ::testing::IsEmpty());
  // With a layout given, the frame's own panes are not made, not even to stand by.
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
  EXPECT_THAT(
      manager_.log(),
      ElementsAre("made push-button Inject", "made push-button About", "made row-layout",
                  "made message-strip", "made rich-text-editor", "made status-line",
                  "made line-entry", "made rich-text-editor", "made panel", "made column-layout"));
}

TEST_F(Frame, AFieldHoldingSomethingElseIsATypeError) {
  QuorlinFrame frame;
  // It is enough of a sheet to be stored in the field, but not the kind that the accessor hands
  // out. The accessor must throw and not quietly put a new pane in its place.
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
  // One entry in all: the notice. The panes were made by show_frame, so fetching the button adds
  // nothing to the log.
  ASSERT_EQ(manager_.log().size(), 1u);
  EXPECT_EQ(manager_.log()[0],
            std::string("notify information [Creatures Adventures Quorlin] ") + kAboutText)
      << "where commands go is in the status line, not the notice";
  EXPECT_EQ(std::string(kAboutText).rfind("Version 1.1\n", 0), 0u);
  // Three line ends make a notice of four lines.
  EXPECT_EQ(std::count(kAboutText, kAboutText + std::string(kAboutText).size(), '\n'), 3);
  EXPECT_EQ(toolkit::gadget_value(frame.result_pane()), "kept");
}

// In the strip of a frame that has one, else in a notice.
TEST_F(Frame, AnErrorThatEscapesACommandIsShownAndTheCursorRestored) {
  QuorlinFrame frame;
  toolkit::FrameOptions bare_options;
  bare_options.title = "Bare";
  toolkit::SimpleFrame bare(bare_options);
  // The cast gives both elements one type, without which the list could not be deduced. The first
  // frame has a message strip and the second has none, so the loop covers both ways of showing an
  // error.
  for (toolkit::SimpleFrame* shown : {static_cast<toolkit::SimpleFrame*>(&frame), &bare}) {
    auto failing = std::make_shared<toolkit::PushButton>(toolkit::PushButtonOptions{
        "Fail", [](toolkit::Sheet& gadget) {
          toolkit::do_with_busy_cursor(toolkit::sheet_frame(gadget), toolkit::Cursor::kBusy,
                                       []() -> int { throw std::runtime_error("it broke"); });
        }});
    failing->attach(*shown);
    // Cleared on each turn, so after the loop the log tells of the bare frame only; the other
    // frame's message is read from its strip.
    manager_.clear_log();
    toolkit::activate(*failing);
    // The error is thrown while the cursor is busy, so it is normal again only if it is restored
    // on the way out of the exception.
    EXPECT_EQ(shown->cursor(), toolkit::Cursor::kNormal);
  }
  EXPECT_EQ(dynamic_cast<toolkit::MessageStrip&>(frame.message_pane()).message(), "it broke");
  EXPECT_THAT(manager_.log(),
              ElementsAre("cursor busy", "cursor normal", "notify error [Bare] it broke"));
}

// A route that answers every command with the same reply.
class AnsweringRoute final : public route::Route {
 public:
  explicit AnsweringRoute(std::string reply, link::Outcome outcome = link::Outcome::kAnswered)
      : reply_(std::move(reply)), outcome_(outcome) {}
  // The command is ignored. The outcome and the reply are set apart from each other, so a test can
  // have the game's error text arrive as an error and not as an answer.
  link::ExchangeResult exchange(std::string_view, std::chrono::milliseconds,
                                const std::atomic<bool>*) override {
    link::ExchangeResult result;
    result.outcome = outcome_;
    result.reply = reply_;
    return result;
  }
  std::string where() const override { return "a test's route"; }

 private:
  std::string reply_;
  link::Outcome outcome_;
};

TEST_F(Frame, AReplyLongerThanThePaneTakesIsCutWithANotice) {
  QuorlinFrame frame;
  toolkit::show_frame(frame);
  // Three characters over the limit: 1,048,576 + 3 is the 1,048,579 that the message names, and
  // "bcd" is what must be cut.
  frame.set_route(std::make_unique<AnsweringRoute>(std::string(kLongestShownReply, 'a') + "bcd"));
  manager_.clear_log();
  toolkit::activate(dynamic_cast<toolkit::PushButton&>(frame.inject_pane()));
  EXPECT_EQ(toolkit::gadget_value(frame.result_pane()), std::string(kLongestShownReply, 'a'));
  EXPECT_THAT(manager_.log(),
              ::testing::Contains("message warning the game's "
                                  "reply is 1,048,579 characters long; the reply pane shows its "
                                  "first 1,048,576. For all of it, send the command with "
                                  "quorlin-inject, which prints it whole."));

  // Exactly at the limit, the longest reply that is shown whole. A different letter shows that the
  // pane was filled anew.
  frame.set_route(std::make_unique<AnsweringRoute>(std::string(kLongestShownReply, 'b')));
  manager_.clear_log();
  toolkit::activate(dynamic_cast<toolkit::PushButton&>(frame.inject_pane()));
  EXPECT_EQ(toolkit::gadget_value(frame.result_pane()), std::string(kLongestShownReply, 'b'));
  EXPECT_THAT(manager_.log(), ::testing::Not(::testing::Contains(::testing::HasSubstr("notify"))))
      << "a reply that fits is shown whole, without a word";
  // The warning from the reply before must go as well, or it would seem to speak of this one.
  EXPECT_THAT(manager_.log(), ::testing::Contains("message hidden"));
  EXPECT_THAT(manager_.log(),
              ::testing::Not(::testing::Contains(::testing::StartsWith("message w"))));
}

// The caret goes to the place that the game's error names, its line is
// marked, and the strip says where in words.
TEST_F(Frame, AGamesErrorPointsAtItsPlaceInTheInputPane) {
  const struct {
    const char* name;
    const char* command;
    const char* reply;
    std::vector<std::string> told;
  } cases[] = {
      {"the_stand_in_names_line_and_column",
       "outv 1\nfrob 2",
       "Error: unknown command \"frob\" at line 2, column 1",
       {"caret 7", "marks line 7-7",
        "message warning the game reported an error at line 2, column 1 of the command; its "
        "message is in the reply pane"}},
      {"openc2e_names_the_word",
       "outs \"frob\" * frob\n  FROB 2",
       "### EXCEPTION: Command not found: cmd frob",
       {"caret 21", "marks line 21-21",
        "message warning the game reported an error at line 2, column 3 of the command; its "
        "message is in the reply pane"}},
      {"after_the_requests_own_line",
       "execute\noutv 1\nfrob",
       "Error: unknown command \"frob\" at line 2, column 1",
       {"caret 15", "marks line 15-15",
        "message warning the game reported an error at line 3, column 1 of the command; its "
        "message is in the reply pane"}},
      {"no_place",
       "outv 1",
       "### EXCEPTION: parameter type mismatch",
       {"message warning the game reported an error in the command; its message is in the "
        "reply pane"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new frame for each case, so that no mark or message is carried over from the one before.
    QuorlinFrame frame;
    toolkit::show_frame(frame);
    toolkit::set_gadget_value(c.command, frame.input_pane());
    frame.set_route(std::make_unique<AnsweringRoute>(c.reply, link::Outcome::kGameError));
    manager_.clear_log();
    toolkit::activate(dynamic_cast<toolkit::PushButton&>(frame.inject_pane()));
    std::vector<std::string> told;
    for (const std::string& entry : manager_.log()) {
      // Only a moved caret, a mark that is set and a message that is shown are kept. The entries
      // that clear an earlier mark or message are left out, so each case lists just what the user
      // is pointed to.
      if (entry.rfind("caret", 0) == 0 || entry.rfind("marks line 2", 0) == 0 ||
          (entry.rfind("marks line", 0) == 0 && entry != "marks line none") ||
          (entry.rfind("message", 0) == 0 && entry != "message hidden")) {
        told.push_back(entry);
      }
    }
    // The order counts too: caret, then mark, then message.
    EXPECT_EQ(told, c.told);
    EXPECT_EQ(toolkit::gadget_value(frame.result_pane()), c.reply);
  }
}

// A route with no answer, whose reply holds what the block held: the
// command itself.
class SilentRoute final : public route::Route {
 public:
  // The command comes back as the reply along with kNoAnswer. A frame that looked at the reply and
  // not at the outcome would show the user's own command as if the game had said it.
  link::ExchangeResult exchange(std::string_view text, std::chrono::milliseconds,
                                const std::atomic<bool>*) override {
    link::ExchangeResult result;
    result.outcome = link::Outcome::kNoAnswer;
    result.reply = std::string(text);
    return result;
  }
  std::string where() const override { return "nowhere"; }
};

class RefusingRoute final : public route::Route {
 public:
  link::ExchangeResult exchange(std::string_view, std::chrono::milliseconds,
                                const std::atomic<bool>*) override {
    throw std::runtime_error("the command is too long");
  }
  std::string where() const override { return "nowhere"; }
};

TEST_F(Frame, WithoutAnAnswerTheReplyPaneIsEmptyAndTheStripSaysWhy) {
  QuorlinFrame frame;
  toolkit::show_frame(frame);
  frame.set_route(std::make_unique<AnsweringRoute>("earlier"));
  toolkit::activate(dynamic_cast<toolkit::PushButton&>(frame.inject_pane()));
  // The pane must first hold a reply, or finding it empty later would prove nothing.
  ASSERT_EQ(toolkit::gadget_value(frame.result_pane()), "earlier");
  toolkit::set_gadget_value("outv 1", frame.input_pane());
  frame.set_route(std::make_unique<SilentRoute>());
  manager_.clear_log();
  toolkit::activate(dynamic_cast<toolkit::PushButton&>(frame.inject_pane()));
  EXPECT_EQ(toolkit::gadget_value(frame.result_pane()), "")
      << "neither the command sent nor the earlier reply";
  EXPECT_THAT(
      manager_.log(),
      ::testing::Contains(::testing::StartsWith("message warning no answer from the game")));
  EXPECT_THAT(manager_.log(),
              ::testing::Contains(::testing::EndsWith("The command went to nowhere.")));

  // The pane is empty after the silent route, so it is filled by hand to make the second emptying
  // visible.
  toolkit::set_gadget_value("earlier", frame.result_pane());
  frame.set_route(std::make_unique<RefusingRoute>());
  manager_.clear_log();
  toolkit::activate(dynamic_cast<toolkit::PushButton&>(frame.inject_pane()));
  EXPECT_EQ(toolkit::gadget_value(frame.result_pane()), "") << "a refusal empties it too";
  // The error is the last entry, so nothing that follows the failed exchange hides or replaces it.
  EXPECT_EQ(manager_.log().back(), "message error the command is too long");
}

TEST_F(Frame, TheInputPaneColoursEachKindOfTokenItsOwnWay) {
  QuorlinFrame frame;
  auto& editor = dynamic_cast<toolkit::TextEditor&>(frame.input_pane());
  // The bytes in brackets run over a line end on purpose: colouring goes line by line, so "3]" is
  // known for bytes only through the state left by the line before. The string at the end is never
  // closed and must come out as a flaw.
  editor.stored_text() = "outs \"hi\" * note\ndoif va00 eq 1.5 anim [1 2\n3] endi \"open";
  using toolkit::TextStyle;
  std::vector<std::pair<std::string, TextStyle>> spans;
  // Each span is turned into the text it covers, its end being one past the last character, so
  // that a failure prints words and not offsets. Blanks between the tokens belong to no span.
  for (const toolkit::StyledSpan& span : RecordingFrameManager::spans_of(editor)) {
    spans.emplace_back(
        editor.stored_text().substr(span.range.begin, span.range.end - span.range.begin),
        span.style);
  }
  EXPECT_EQ(spans, (std::vector<std::pair<std::string, TextStyle>>{
                       {"outs", TextStyle::kWord},
                       {"\"hi\"", TextStyle::kString},
                       {"* note", TextStyle::kComment},
                       {"doif", TextStyle::kKeyword},
                       {"va00", TextStyle::kWord},
                       {"eq", TextStyle::kWord},
                       {"1.5", TextStyle::kNumber},
                       {"anim", TextStyle::kWord},
                       {"[1 2", TextStyle::kBytes},
                       {"3]", TextStyle::kBytes},
                       {"endi", TextStyle::kKeyword},
                       {"\"open", TextStyle::kFlaw},
                   }));
}

TEST_F(Frame, TheWordsOfAPairAreMarkedWhileTheCaretIsAtOne) {
  QuorlinFrame frame;
  const std::string text = "reps 2 doif 1 eq 1 outs \"endi\" endi repe * endi";
  auto& editor = dynamic_cast<toolkit::TextEditor&>(frame.input_pane());
  const struct {
    std::size_t caret;
    const char* marks;
  } cases[] = {
      {0, "marks pair 0-4 36-40"},  {9, "marks pair 7-11 31-35"}, {35, "marks pair 7-11 31-35"},
      {40, "marks pair 0-4 36-40"}, {26, "marks pair none"},      {46, "marks pair none"},
      {5, "marks pair none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caret);
    manager_.clear_log();
    const std::size_t line_start =
        text.rfind('\n', c.caret) == std::string::npos ? 0 : text.rfind('\n', c.caret) + 1;
    editor.caret_moved()(
        editor, toolkit::Caret{c.caret,
                               std::string_view(text).substr(line_start,
                                                             text.find('\n', c.caret) - line_start),
                               line_start, [&text](std::size_t begin, std::size_t end) {
                                 return text.substr(begin, end - begin);
                               }});
    EXPECT_THAT(manager_.log(), ElementsAre(c.marks));
  }
}

// However long the text, a caret's move asks only for the lines around it,
// and a partner within them is found from deep in the text too.
TEST_F(Frame, APairIsLookedForOnlyAroundTheCaret) {
  QuorlinFrame frame;
  auto& editor = dynamic_cast<toolkit::TextEditor&>(frame.input_pane());
  std::string filler;
  while (filler.size() < 4 * 1024 * 1024) {
    filler += "outv 1 * a line of the middle, \"doif\" in a string\n";
  }
  const std::string near = filler + "doif 1 eq 1\n  outv 2\nendi\n" + filler;
  const std::string far = "doif 1 eq 1\n" + filler + "endi\n";
  const struct {
    const std::string* text;
    std::size_t caret;
    std::string marks;
  } cases[] = {
      {&near, filler.size(),
       "marks pair " + std::to_string(filler.size()) + "-" + std::to_string(filler.size() + 4) +
           " " + std::to_string(filler.size() + 21) + "-" + std::to_string(filler.size() + 25)},
      {&far, 0, "marks pair none"},
  };
  for (const auto& c : cases) {
    manager_.clear_log();
    const std::string& text = *c.text;
    std::size_t asked = 0;
    const std::size_t line_end = text.find('\n', c.caret);
    editor.caret_moved()(
        editor, toolkit::Caret{c.caret, std::string_view(text).substr(c.caret, line_end - c.caret),
                               c.caret, [&](std::size_t begin, std::size_t end) {
                                 asked += std::min(end, text.size()) - begin;
                                 return text.substr(begin, end - begin);
                               }});
    EXPECT_THAT(manager_.log(), ElementsAre(c.marks));
    EXPECT_LE(asked, 512u * 1024u) << "only the lines around the caret";
  }
}

}  // namespace
}  // namespace quorlin::app
