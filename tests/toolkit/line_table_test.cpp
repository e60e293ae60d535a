#include "toolkit/line_table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace quorlin::toolkit {
namespace {

// Each line's start and end, the table's whole answer.
std::vector<TextRange> lines_of(const LineTable& table) {
  std::vector<TextRange> lines;
  for (std::size_t line = 0; line < table.count(); ++line) {
    lines.push_back({table.start(line), table.end(line)});
  }
  return lines;
}

// Replaces [begin, end) of `text` by `by` in both the text and the table,
// as the editor does: the touched lines read again from the new text.
void edit(std::u16string& text, LineTable& table, std::size_t begin, std::size_t end,
          const std::u16string& by) {
  const LineTable::Lines lines = table.around(begin, end);
  const TextRange was = table.range_of(lines);
  text.replace(begin, end - begin, by);
  const std::size_t now_end = was.end - (end - begin) + by.size();
  ASSERT_TRUE(
      table.replace(lines, std::u16string_view(text).substr(was.begin, now_end - was.begin)));
}

TEST(LineTable, CountsLinesAsARichEditDoes) {
  const struct {
    std::u16string text;
    std::vector<TextRange> lines;
  } cases[] = {
      {u"", {{0, 0}}},
      {u"outv 1", {{0, 6}}},
      {u"a\rbc\r", {{0, 1}, {2, 4}, {5, 5}}},
      {u"\r\r", {{0, 0}, {1, 1}, {2, 2}}},
  };
  for (const auto& c : cases) {
    const LineTable table(c.text);
    EXPECT_EQ(lines_of(table), c.lines);
    EXPECT_EQ(table.length(), c.text.size());
  }
}

TEST(LineTable, FindsTheLineOfAnOffset) {
  const LineTable table(u"ab\r\rcd");
  const std::size_t expected[] = {0, 0, 0, 1, 2, 2, 2, 2};
  for (std::size_t offset = 0; offset < std::size(expected); ++offset) {
    EXPECT_EQ(table.line_of(offset), expected[offset]) << offset;
  }
}

TEST(LineTable, RefusesLinesThatLostTheLineEndBeforeTheNextLine) {
  LineTable table(u"ab\rcd");
  const auto before = lines_of(table);
  EXPECT_FALSE(table.replace(table.around(0, 1), u"ab"));
  EXPECT_EQ(lines_of(table), before);
}

// Typing, deleting, joining and splitting lines, pastes of many lines, at
// the start, middle and end: after each, the table is the one made afresh.
TEST(LineTable, EveryEditLeavesTheTableOfTheNewText) {
  std::mt19937 random(7);
  const std::u16string pieces[] = {u"", u"x", u"\r", u"ab\rcd", u"\r\r", u"outv 1\r", u"\rz"};
  std::u16string text = u"doif va00 eq 1\r  outs \"a\"\rendi";
  LineTable table(text);
  for (int step = 0; step < 5000; ++step) {
    const std::size_t begin = random() % (text.size() + 1);
    const std::size_t end = begin + random() % (std::min<std::size_t>(text.size() - begin, 6) + 1);
    const std::u16string& by = pieces[random() % std::size(pieces)];
    edit(text, table, begin, end, by);
    ASSERT_EQ(lines_of(table), lines_of(LineTable(text))) << "step " << step;
    ASSERT_EQ(table.length(), text.size());
    if (text.size() > 400) {
      text.clear();
      table = LineTable(text);
    }
  }
}

}  // namespace
}  // namespace quorlin::toolkit
