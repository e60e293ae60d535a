// The stand-in's table of CAOS words, held against what it runs and against
// the pages that list them.

#include "standin/caos_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "standin/caos.h"
#include "standin/options.h"

namespace quorlin::standin {
namespace {

using ::testing::HasSubstr;

// A page that can't be opened comes back as an empty string, so the test that wants the table in
// it fails by itself.
std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(CaosWords, EachExampleUsesItsWordAndGetsTheReplyShown) {
  for (const CaosWord& word : caos_words()) {
    // A fresh machine for each row, so that a variable or script left by one example can't change
    // the reply of the next.
    CaosMachine machine;
    EXPECT_THAT(std::string(word.example), HasSubstr(std::string(word.name)));
    EXPECT_EQ(machine.evaluate(word.example), word.reply) << word.example;
  }
}

TEST(CaosWords, EveryCommandInTheTableIsKnownAndNoOtherWord) {
  CaosMachine machine;
  for (const CaosWord& word : caos_words()) {
    // The word stands without its argument: a command gets as far as asking for it and answers
    // "missing", while a word that only gives a value is no command at all. A command that takes
    // no argument would fail this check.
    const std::string request = std::string(word.name) + " ";
    EXPECT_THAT(machine.evaluate(request), HasSubstr(word.is_value ? "unknown command" : "missing"))
        << word.name;
  }
  // "game" names a variable after another word, so it is refused where a command should stand.
  EXPECT_THAT(machine.evaluate("game \"g\""), HasSubstr("unknown command \"game\""));
}

// On a failure, the text to put in the page is the expected one.
TEST(CaosWords, TheReadmeAndTheManPageListThemAsTheTableDoes) {
  EXPECT_THAT(read_file(QUORLIN_README), HasSubstr(caos_words_markdown()))
      << "put this table in the README:\n"
      << caos_words_markdown();
  EXPECT_THAT(read_file(QUORLIN_STANDIN_MAN), HasSubstr(caos_words_roff()))
      << "put this list in the man page:\n"
      << caos_words_roff();
}

TEST(CaosWords, TheHelpListsEachWordWithItsForm) {
  const std::string help = usage();
  for (const CaosWord& word : caos_words()) {
    const std::string form = "  " + std::string(word.name) + " " + std::string(word.arguments);
    // The two spaces on either side pin the whole form: a longer word ending the same way, or a
    // form with further arguments, doesn't match.
    EXPECT_THAT(help, HasSubstr(form + "  ")) << word.name;
  }
}

}  // namespace
}  // namespace quorlin::standin
