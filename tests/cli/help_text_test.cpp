#include "base/help_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "base/games.h"
#include "route/route_choice.h"

namespace quorlin::base {
namespace {

TEST(HelpText, WrapsAnOptionsTextInItsColumnWithinSeventySixColumns) {
  const std::string entry = help_entry(
      "--game NAME", 19,
      "the game whose shared memory to reach, by the name its objects are named for, which may "
      "be long enough to take three lines of the help");
  std::istringstream lines(entry);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    SCOPED_TRACE(line);
    EXPECT_LE(line.size(), 76u);
    EXPECT_EQ(line.find_first_not_of(' '), count == 0 ? 2u : 19u);
    ++count;
  }
  EXPECT_EQ(count, 3);
  EXPECT_THAT(entry, ::testing::StartsWith("  --game NAME      the game "));
  // An option wider than its column has its text below it.
  EXPECT_EQ(help_entry("--a-very-long-option", 10, "text"),
            "  --a-very-long-option\n          text\n");
}

// A game is a row of the table: the help names every row's objects.
TEST(HelpText, NamesEveryGameOfTheTable) {
  // The help's words, as one line.
  std::string words;
  std::istringstream help(route::route_options_help());
  for (std::string word; help >> word;) {
    words += (words.empty() ? "" : " ") + word;
  }
  for (const Game& game : kGames) {
    EXPECT_THAT(words, ::testing::HasSubstr("\"" + std::string(game.objects) + "\""));
  }
}

}  // namespace
}  // namespace quorlin::base
