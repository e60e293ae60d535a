#include "report/report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/exit_status.h"
#include "caos/cos_requests.h"

namespace quorlin::report {
namespace {

using link::ExchangeResult;
using link::Outcome;

constexpr int kInterrupt = 130;

ExchangeResult result_of(Outcome outcome, std::string reply = {}, std::string reason = {}) {
  ExchangeResult result;
  result.outcome = outcome;
  result.reply = std::move(reply);
  result.no_answer_reason = std::move(reason);
  return result;
}

// One mapping of outcomes to exit statuses, for a command and a .cos send.
TEST(Report, GivesEachOutcomeItsOneExitStatus) {
  EXPECT_EQ(exit_status(result_of(Outcome::kAnswered), kInterrupt), base::kExitAnswered);
  EXPECT_EQ(exit_status(result_of(Outcome::kGameError), kInterrupt), base::kExitGameError);
  EXPECT_EQ(exit_status(result_of(Outcome::kNoAnswer), kInterrupt), base::kExitNoAnswer);
  EXPECT_EQ(exit_status(result_of(Outcome::kInterrupted), kInterrupt), kInterrupt);
  route::CosSent sent;
  sent.result = result_of(Outcome::kGameError);
  for (const auto& [stop, status] : std::vector<std::pair<route::CosStop, int>>{
           {route::CosStop::kAllSent, base::kExitAnswered},
           {route::CosStop::kRefused, base::kExitError},
           {route::CosStop::kGameError, base::kExitGameError}}) {
    sent.stop = stop;
    EXPECT_EQ(exit_status(sent, kInterrupt), status);
  }
}

TEST(Report, PlacesAGameErrorInTheCommandAfterItsRequestLine) {
  const CommandReport placed =
      command_report("execute\nouts 1\nfrob 2",
                     result_of(Outcome::kGameError, "Command not found: cmd frob"), kInterrupt);
  ASSERT_TRUE(placed.error.has_value());
  EXPECT_EQ(placed.error->at.line, 3);
  EXPECT_EQ(placed.error->at.column, 1);
  EXPECT_EQ(line_and_column(*placed.error), "line 3, column 1");
  EXPECT_EQ(placed.exit_status, base::kExitGameError);

  // A result code that is not known says so, and places nothing.
  ExchangeResult unknown = result_of(Outcome::kGameError, "Command not found: cmd frob");
  unknown.unknown_result_code = 7;
  unknown.late_notice = "a late answer came first";
  const CommandReport told = command_report("frob", unknown, kInterrupt);
  EXPECT_FALSE(told.error.has_value());
  EXPECT_THAT(told.notices, ::testing::ElementsAre("a late answer came first",
                                                   ::testing::HasSubstr("result code 7")));
}

TEST(Report, SaysWhyAWaitEndedWithTheRoutesReason) {
  EXPECT_EQ(
      command_report("outv 1", result_of(Outcome::kInterrupted), kInterrupt, "command 2").stop,
      "interrupted before the game answered command 2");
  EXPECT_EQ(
      command_report("outv 1", result_of(Outcome::kInterrupted, {}, "it may yet run"), kInterrupt)
          .stop,
      "interrupted before the game answered; it may yet run");
  EXPECT_EQ(
      command_report("outv 1", result_of(Outcome::kNoAnswer, {}, "no engine"), kInterrupt).stop,
      "no engine");
}

TEST(Report, TellsWhatACosSendDidNotSend) {
  route::CosParts none;
  const auto no_removal = nothing_to_send(none, true, "\"mod.cos\"");
  ASSERT_TRUE(no_removal.has_value());
  EXPECT_THAT(no_removal->text, ::testing::StartsWith("\"mod.cos\" has no removal script"));
  EXPECT_EQ(no_removal->exit_status, base::kExitError);
  none.has_removal = true;
  EXPECT_EQ(nothing_to_send(none, true, "the text")->exit_status, base::kExitAnswered);
  EXPECT_EQ(nothing_to_send(none, false, "the text")->text,
            "the text holds no install script and no event scripts; nothing was sent");
  none.requests.resize(1);
  EXPECT_FALSE(nothing_to_send(none, false, "the text").has_value());
}

TEST(Report, SaysWhereACosSendStopped) {
  caos::CosPart part;
  part.name = "the event script 2 8 1 1";
  route::CosSent sent;
  sent.part = &part;
  sent.stop = route::CosStop::kInterrupted;
  sent.part_sent = false;
  EXPECT_EQ(cos_stop(sent, "cancelled"),
            "cancelled before the event script 2 8 1 1 was sent; the game has none of it");
  sent.part_sent = true;
  EXPECT_EQ(cos_stop(sent, "interrupted"),
            "interrupted before the game answered the event script 2 8 1 1; the game may still "
            "run it");
  sent.stop = route::CosStop::kNoAnswer;
  EXPECT_EQ(cos_stop(sent, "interrupted"), "that was for the event script 2 8 1 1; it may yet run");
  EXPECT_EQ(taken_before({"a", "b"}), "sent before it, and taken by the game: a, b");
  EXPECT_EQ(as_sentence(taken_before({"a"})), "Sent before it, and taken by the game: a.");
}

}  // namespace
}  // namespace quorlin::report
