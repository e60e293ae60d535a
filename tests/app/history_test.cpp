// The window's history: the walk, the file's form, and the file itself.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/choice_file.h"
#include "app/commands.h"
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

// older() is handed the pane's present text. The first step back keeps it, and newer() returns it
// after the newest entry. A nullopt at either end tells the caller to leave the pane as it is.
TEST(History, WalksBackAndForthKeepingTheTextBeingEdited) {
  History history;
  EXPECT_EQ(history.older("typed"), std::nullopt) << "nothing to walk";
  history.add("one");
  history.add("two");
  EXPECT_EQ(history.older("typed"), "two");
  EXPECT_EQ(history.older("two"), "one");
  EXPECT_EQ(history.older("one"), std::nullopt) << "the oldest is the end";
  EXPECT_EQ(history.newer(), "two");
  EXPECT_EQ(history.newer(), "typed") << "the text being edited comes back last";
  EXPECT_EQ(history.newer(), std::nullopt);
}

// Only neighbours are compared: the second "a" is dropped, but the one after "b" is kept. The loop
// then brings the total to 3 + 1005 = 1008 entries, so the oldest eight go (a, b, a and 0 to 4)
// and "5" becomes the first.
TEST(History, KeepsNoRepeatInARowAndAtMostAThousand) {
  History history;
  history.add("a");
  history.add("a");
  history.add("b");
  history.add("a");
  EXPECT_THAT(history.entries(), ElementsAre("a", "b", "a"));
  for (int i = 0; i < 1005; ++i) {
    history.add(std::to_string(i));
  }
  ASSERT_EQ(history.entries().size(), History::kMostKept);
  EXPECT_EQ(history.entries().front(), "5");
  EXPECT_EQ(history.entries().back(), "1004");
}

TEST(History, TheFileHoldsOneEntryALineAndReadsBackAsItWas) {
  // Picks the entries that a line-based form could lose: an empty one, one with a line feed
  // inside, one with a backslash before a real letter n, and bytes that are not valid UTF-8.
  const std::vector<std::string> entries = {"outv 1", "", "line\nnext", "back\\slash\\n",
                                            "\xe9\xff bytes"};
  const std::string text = history_file_text(entries);
  // Five entries give five line feeds, so the one inside "line\nnext" must have been escaped.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
  EXPECT_EQ(history_entries(text), entries);
  // A last line without its line feed still counts as an entry.
  EXPECT_EQ(history_entries("no line feed at the end"),
            std::vector<std::string>{"no line feed at the end"});
  // One has an unknown letter after the backslash, the other a backslash with nothing after it.
  // Either makes the whole text refused, with no partial list returned.
  for (const char* bad : {"a\\x\n", "ends in\\"}) {
    EXPECT_EQ(history_entries(bad), std::nullopt) << bad;
  }
}

// The same on every system: written whole, read back as it was.
TEST(HistoryFileOnEverySystem, RoundTripsThroughItsFile) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("quorlin-history-round-trip-" + std::to_string(std::rand()));
  // Neither folder exists yet, so write_history has to make both.
  const std::string path = (folder / "Quorlin" / "history").string();
  write_history(path, {"outv 1", "two\nlines", "\xe9"});
  const HistoryRead read = read_history(path);
  EXPECT_THAT(read.entries, ElementsAre("outv 1", "two\nlines", "\xe9"));
  EXPECT_TRUE(read.notice.empty()) << read.notice;
  std::filesystem::remove_all(folder);
}

// Checks the saved form in both directions: the text for a full choice, the same choice from that
// text, and then single lines that stand for the limits.
TEST(SavedChoice, RoundTripsAndRefusesWhatItDoesNotWrite) {
  route::RouteChoice choice;
  choice.game = "Creatures 3";
  choice.game_given = true;
  choice.way = route::Way::kTcp;
  choice.port = 20001;
  const std::string text = choice_text(choice);
  // The text holds one key a line and has no line for the Wine prefix, which this choice does not
  // set.
  EXPECT_EQ(text, "game=Creatures 3\nway=tcp\nport=20001\n");
  const std::optional<route::RouteChoice> back = choice_of(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->game, "Creatures 3");
  EXPECT_TRUE(back->game_given);
  EXPECT_EQ(back->way, route::Way::kTcp);
  EXPECT_EQ(back->port, 20001);
  EXPECT_EQ(choice_of("way=wine\nprefix=/home/me/.wine\n")->wine_prefix, "/home/me/.wine");
  // A text without a game line must not claim that the user gave a game.
  EXPECT_FALSE(choice_of("way=automatic\n")->game_given);
  // A way that does not exist, the two ports just outside 1 to 65535, an unknown key and a line
  // without an equals sign. One such line makes the whole choice refused.
  for (const char* bad :
       {"way=pigeon\n", "port=0\n", "port=65536\n", "colour=red\n", "no equals\n"}) {
    EXPECT_EQ(choice_of(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace quorlin::app
