#include "app/session_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "app/history.h"
#include "app/window_shape.h"

namespace quorlin::app {
namespace {

using ::testing::HasSubstr;

TEST(SessionLog, ACommandIsNamedByItsFirstLineAndItsSizeWhenThatIsNotAll) {
  EXPECT_EQ(command_label("outv 7"), "outv 7");
  EXPECT_EQ(command_label("outv 7\nouts \"a\""), "outv 7 (15 bytes)");
  EXPECT_EQ(command_label(std::string(100, 'a')), std::string(80, 'a') + "... (100 bytes)");
}

TEST(SessionLog, EachEntryHasItsTimeWhereItWentHowItEndedAndItsReply) {
  SessionLog log;
  log.add({"14:02:31", "the stand-in", "outv 7", "answered in 3 ms", "7"});
  const std::string second =
      log.add({"14:02:32", "the stand-in", "outs \"b\"", "answered in 2 ms", "b\n"});
  EXPECT_EQ(log.text(),
            "[14:02:31] outv 7\n    to the stand-in, answered in 3 ms\n7\n"
            "\n[14:02:32] outs \"b\"\n    to the stand-in, answered in 2 ms\nb\n");
  EXPECT_EQ(second.front(), '\n');
  EXPECT_EQ(log.count(), 2u);
  log.clear();
  EXPECT_EQ(log.text(), "");
}

TEST(SessionLog, ALongReplyIsKeptByItsStartAndCounted) {
  const std::string text =
      log_text({"t", "w", "c", "e", std::string(kLongestLoggedReply + 10, 'x')});
  EXPECT_THAT(text, HasSubstr("(and 10 characters more)"));
  EXPECT_LT(text.size(), kLongestLoggedReply + 100);
}

TEST(History, ACommandOverSixtyFourKiBIsKeptByItsFirstLineAndSize) {
  const std::string small = "outv 1\nouts \"a\"";
  EXPECT_EQ(history_entry(small), small);
  const std::string big = "outs \"first\"\n" + std::string(kLongestKept, 'x');
  EXPECT_EQ(history_entry(big),
            "* not kept whole: a command of 65,549 bytes that began \"outs \"first\"\"");
}

TEST(WindowShape, IsReadAsItWasWrittenAndNothingElseIsTaken) {
  const KeptShape kept{{-8, 30, 900, 700, true}, true};
  EXPECT_EQ(shape_text(kept), "shape -8 30 900 700 1 1\n");
  EXPECT_EQ(shape_of(shape_text(kept)), kept);
  for (const char* bad :
       {"", "shape 1 2 900 700 0\n", "shape 1 2 900 700 0 0", "shape 1 2 10 700 0 0\n",
        "shape 1 2 900 700 2 0\n", "shape a 2 900 700 0 0\n", "shape 1  2 900 700 0 0\n",
        "size 1 2 900 700 0 0\n"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(shape_of(bad), std::nullopt);
  }
}

}  // namespace
}  // namespace quorlin::app
