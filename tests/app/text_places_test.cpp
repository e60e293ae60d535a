#include "app/text_places.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quorlin::app {
namespace {

using toolkit::TextRange;

TEST(TextPlaces, LinesAreFoundByNumberAndByOffset) {
  const std::string text = "one\ntwo\n\nfour";
  EXPECT_EQ(line_count(text), 4u);
  EXPECT_EQ(line_count(""), 1u);
  EXPECT_EQ(line_start(text, 1), 0u);
  EXPECT_EQ(line_start(text, 2), 4u);
  EXPECT_EQ(line_start(text, 4), 9u);
  EXPECT_EQ(line_start(text, 5), std::nullopt);
  EXPECT_EQ(line_start(text, 0), std::nullopt);
  EXPECT_EQ(line_at(text, 5), (TextRange{4, 7}));
  EXPECT_EQ(line_at(text, 7), (TextRange{4, 7})) << "at the line's end";
  EXPECT_EQ(line_at(text, 8), (TextRange{8, 8})) << "an empty line";
  EXPECT_EQ(line_at(text, 99), (TextRange{9, 13})) << "past the end: the last line";
  EXPECT_EQ(line_number_at(text, 9), 4u);
}

TEST(TextPlaces, FindIgnoresTheCaseOfAsciiOnlyAndWrapsRound) {
  const std::string text = "scrx 1\nSCRX 2\ncaf\xE9 CAF\xC9";
  const struct {
    const char* what;
    std::size_t from;
    bool forward;
    std::optional<TextRange> found;
  } cases[] = {
      {"scrx", 0, true, TextRange{0, 4}},
      {"scrx", 1, true, TextRange{7, 11}},
      {"scrx", 8, true, TextRange{0, 4}},  // wraps to the start
      {"scrx", 7, false, TextRange{0, 4}},
      {"scrx", 0, false, TextRange{7, 11}},  // wraps to the end
      {"caf\xE9", 0, true, TextRange{14, 18}},
      {"CAF\xE9", 0, true, TextRange{14, 18}},
      {"caf\xC9", 0, true, TextRange{19, 23}},  // 8-bit letters keep their case
      {"endm", 0, true, std::nullopt},
      {"", 0, true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " from " + std::to_string(c.from));
    EXPECT_EQ(find_text(text, c.what, c.from, c.forward), c.found);
  }
}

TEST(TextPlaces, ReplaceAllSaysHowManyAndWhatStretchChanged) {
  const Replaced done = replace_all("outv 1 OUTV 2 outs \"a\"", "outv", "outs");
  EXPECT_EQ(done.text, "outs 1 outs 2 outs \"a\"");
  EXPECT_EQ(done.count, 2u);
  EXPECT_EQ(done.changed, (TextRange{0, 11}));
  EXPECT_EQ(replace_all("abc", "x", "y").count, 0u);
  EXPECT_EQ(replace_all("aaa", "a", "aa").text, "aaaaaa") << "a replacement is not searched again";
}

TEST(TextPlaces, ToggleCommentMarksEachLineOrTakesTheMarksOff) {
  const struct {
    const char* name;
    const char* text;
    TextRange selection;
    const char* lines;
  } cases[] = {
      {"a line at the caret", "outv 1\nouts \"a\"", {2, 2}, "* outv 1"},
      {"lines kept at their indent",
       "doif 1\n  outv 1\nendi",
       {0, 20},
       "* doif 1\n  * outv 1\n* endi"},
      {"marks taken off", "* doif 1\n  *outv 1", {0, 18}, "doif 1\n  outv 1"},
      {"one line without a mark marks all", "* a\nb", {0, 5}, "* * a\n* b"},
      {"an empty line stays empty", "a\n\nb", {0, 4}, "* a\n\n* b"},
      {"a selection ending at a line's start leaves that line", "a\nb\nc", {0, 2}, "* a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(toggle_comment(c.text, c.selection).text, c.lines);
  }
  EXPECT_EQ(toggle_comment("a\nb\nc", {2, 3}).lines, (TextRange{2, 3}));
}

}  // namespace
}  // namespace quorlin::app
