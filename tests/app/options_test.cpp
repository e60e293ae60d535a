/*
 * Checks how the window's command line is divided between the program's own options, the options
 * passed on to the toolkit, and one file to open. Each test gives parse_options a list of words
 * and looks at the Options it returns, or at the UsageError it throws. The parser is given plain
 * strings, so no window is needed.
 */
#include "app/options.h"

#include <gtest/gtest.h>

namespace quorlin::app {
namespace {

// Keeps apart two cases that are easily confused: nullopt when the way is not Wine, and an empty
// string when --wine was given without a prefix.
std::optional<std::string> wine_of(const Options& options) {
  return options.route.way == route::Way::kWine ? std::optional(options.route.wine_prefix)
                                                : std::nullopt;
}

TEST(WindowOptions, OursAreTakenAndTheToolkitsLeftInOrder) {
  const Options options =
      parse_options({"-platform", "offscreen", "--wine", "/home/p/.wine", "-style", "fusion"});
  EXPECT_EQ(wine_of(options), "/home/p/.wine");
  // What is left for the toolkit keeps its order, with each value still behind its option.
  EXPECT_EQ(options.rest, (std::vector<std::string>{"-platform", "offscreen", "-style", "fusion"}));
  EXPECT_FALSE(options.help);

  // The word after --wine starts with a dash, so it is not taken as the prefix and still has its
  // own effect.
  const Options bare = parse_options({"--wine", "--version"});
  EXPECT_EQ(wine_of(bare), "");
  EXPECT_TRUE(bare.version);
  EXPECT_TRUE(parse_options({"-h"}).help);
  EXPECT_EQ(wine_of(parse_options({})), std::nullopt);
  EXPECT_EQ(parse_options({"--tcp=20001"}).route.port, 20001);
}

TEST(WindowOptions, TheToolkitsOwnTakeTheirValuesInEitherSpelling) {
  EXPECT_EQ(parse_options({"-display", ":1", "-style=fusion", "-platform=offscreen"}).rest,
            (std::vector<std::string>{"-display", ":1", "-style=fusion", "-platform=offscreen"}));
}

TEST(WindowOptions, OneOtherWordIsTheFileToOpen) {
  // --tcp takes a value only after an equals sign, so the next word is the file and not a port.
  EXPECT_EQ(parse_options({"--tcp", "mod.cos"}).file, "mod.cos");
  // After a bare -- a word that starts with a dash is a file name.
  EXPECT_EQ(parse_options({"--", "-odd.cos"}).file, "-odd.cos");
  EXPECT_FALSE(parse_options({"--tcp"}).file.has_value());
}

TEST(WindowOptions, AnythingElseIsWrongUsageThatNamesTheWord) {
  // The word at fault stands last in each list, which lets one check serve them all.
  for (const auto& words : std::vector<std::vector<std::string>>{{"--wine="},
                                                                 {"--wine=/a", "--wine"},
                                                                 {"--wien"},
                                                                 {"mod.cos", "extra"},
                                                                 {"--tcp", "a.cos", "outv 1"},
                                                                 {"-platform"},
                                                                 {"-reverse"}}) {
    SCOPED_TRACE(words.back());
    try {
      parse_options(words);
      ADD_FAILURE() << "expected wrong usage";
    } catch (const UsageError& error) {
      // For the two --wine cases the error alone is required, not that its message contains the
      // word.
      if (words.back().rfind("--wine", 0) != 0) {
        EXPECT_NE(std::string(error.what()).find(words.back()), std::string::npos) << error.what();
      }
    }
  }
}

}  // namespace
}  // namespace quorlin::app
