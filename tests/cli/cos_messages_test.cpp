#include "cli/cos_messages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "caos/cos_file.h"

namespace quorlin::cli {
namespace {

using caos::CosPart;
using caos::ScriptForm;

// The second event script holds frob on the file's line 8, its own line 3.
constexpr const char* kFrobFile =
    "scrp 2 8 53200 1\n  outs \"a\"\nendm\n\nscrp 2 8 53200 9\n  outs \"b\"\n\n  frob\nendm\n";

std::vector<CosPart> requests_of(const std::string& text, ScriptForm form) {
  return caos::cos_requests(text, caos::split_cos_file(text), form, false);
}

TEST(CosErrors, AreToldAtTheirPlaceInTheFileWithTheGamesMessage) {
  const struct {
    const char* name;
    ScriptForm form;
    std::size_t part;
    const char* reply;
    const char* told;
  } cases[] = {
      {"the_stand_in_names_the_line_and_column_of_the_part", ScriptForm::kOwnRequests, 1,
       "Error: unknown command \"frob\" at line 3, column 3",
       "mod.cos:8:3: Error: unknown command \"frob\"\n"
       "quorlin-inject: the game reported that error in the event script 2 8 53200 9 of "
       "\"mod.cos\""},
      {"openc2e_names_the_word", ScriptForm::kWithinText, 1,
       "### EXCEPTION: Command not found: cmd frob\n",
       "mod.cos:8:3: ### EXCEPTION: Command not found: cmd frob\n"
       "quorlin-inject: the game reported that error in the event script 2 8 53200 9 of "
       "\"mod.cos\""},
      {"no_place_is_the_parts_first_word", ScriptForm::kWithinText, 1,
       "### EXCEPTION: parameter type mismatch",
       "mod.cos:5:1: ### EXCEPTION: parameter type mismatch\n"
       "quorlin-inject: the game reported that error in the event script 2 8 53200 9 of "
       "\"mod.cos\", which begins there (the game's message gives no place)"},
      {"a_word_the_part_lacks_is_no_place", ScriptForm::kWithinText, 0,
       "### EXCEPTION: Command not found: cmd frob",
       "mod.cos:1:1: ### EXCEPTION: Command not found: cmd frob\n"
       "quorlin-inject: the game reported that error in the event script 2 8 53200 1 of "
       "\"mod.cos\", which begins there (the game's message gives no place)"},
      {"control_bytes_are_shown_not_played", ScriptForm::kOwnRequests, 1,
       "Error: \x1b[2J at line 3, column 3",
       "mod.cos:8:3: Error: \\x1B[2J\n"
       "quorlin-inject: the game reported that error in the event script 2 8 53200 9 of "
       "\"mod.cos\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<CosPart> requests = requests_of(kFrobFile, c.form);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(cos_error_text(requests[c.part], kFrobFile, c.reply, "mod.cos", "\"mod.cos\""),
              c.told);
  }
}

TEST(CosErrors, APlaceOnTheScriptsFirstLineCountsFromWhereItBegins) {
  const std::string text = "outs \"x\" scrp 1 2 3 4 outs \"y\" frob endm";
  const std::vector<CosPart> requests = requests_of(text, ScriptForm::kOwnRequests);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_THAT(cos_error_text(requests[0], text, "Error: unknown command at line 1, column 11",
                             "f.cos", "\"f.cos\""),
              ::testing::StartsWith("f.cos:1:32: Error: unknown command\n"));
}

TEST(CommandErrors, AreToldAtTheirPlaceOrNotAtAll) {
  const struct {
    const char* name;
    const char* sent;
    const char* reply;
    const char* told;
  } cases[] = {
      {"stand_in", "outv 1\nfrob 2", "Error: unknown command \"frob\" at line 2, column 1",
       "command:2:1: Error: unknown command \"frob\""},
      {"openc2e_word_outside_strings_and_comments", "outs \"frob\" * frob\n  FROB 2",
       "### EXCEPTION: Command not found: cmd frob",
       "command:2:3: ### EXCEPTION: Command not "
       "found: cmd frob"},
      {"openc2e_two_words", "dbg: outv 1\ndbg: nope",
       "### EXCEPTION: Command not found: cmd dbg: nope",
       "command:2:1: ### EXCEPTION: Command not found: cmd dbg: nope"},
      {"openc2e_expression", "outv frob", "### EXCEPTION: Command not found: expr frob",
       "command:1:6: ### EXCEPTION: Command not found: expr frob"},
      {"after_the_requests_own_line", "execute\r\nouts \"a\"\nfrob",
       "Error: unknown command \"frob\" at line 2, column 1",
       "command:3:1: Error: unknown command \"frob\""},
      {"no_place", "outv \"x\"", "### EXCEPTION: parameter type mismatch", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto error = report::command_error(c.sent, c.reply);
    EXPECT_EQ(error ? located_error_text(kCommandLabel, *error, true) : "", c.told);
  }
}

}  // namespace
}  // namespace quorlin::cli
