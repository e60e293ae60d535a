#include "caos/request_line.h"

#include <gtest/gtest.h>

#include <string>

namespace quorlin::caos {
namespace {

// Every way to the game and the stand-in read a request's first line by
// this one rule.
TEST(RequestLine, TellsTheFormByTheFirstLineAlone) {
  using K = RequestLine::Kind;
  const struct {
    const char* name;
    std::string text;
    K kind;
    std::string line;
    std::size_t body;
    bool ended;
  } cases[] = {
      {"execute", "execute\nouts 1", K::kExecute, "execute", 8, true},
      {"execute_crlf", "execute\r\nouts 1", K::kExecute, "execute", 9, true},
      {"execute_blanks_after", "execute \t\nouts 1", K::kExecute, "execute", 10, true},
      {"execute_alone", "execute", K::kExecute, "execute", 7, false},
      {"script", "scrp 2 8 53200 1\nendm", K::kScript, "scrp 2 8 53200 1", 17, true},
      {"script_three_numbers", "scrp 2 8 53200\nendm", K::kNone, "", 0, false},
      {"script_word", "scrp 2 8 x 1\nendm", K::kNone, "", 0, false},
      {"script_two_spaces", "scrp 2  8 53200 1\nendm", K::kNone, "", 0, false},
      {"executes", "executes\nouts 1", K::kNone, "", 0, false},
      {"later_line", "outs 1\nexecute\n", K::kNone, "", 0, false},
      {"blank_before", " execute\nouts 1", K::kNone, "", 0, false},
      {"empty", "", K::kNone, "", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RequestLine first = request_line(c.text);
    EXPECT_EQ(first.kind, c.kind);
    EXPECT_EQ(std::string(first.line), c.line);
    EXPECT_EQ(first.body, c.body);
    EXPECT_EQ(first.ended, c.ended);
  }
}

}  // namespace
}  // namespace quorlin::caos
