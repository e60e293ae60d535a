// Outside bytes as a message quotes them: nothing that drives a terminal
// gets through, and what is printable stays as it is.

#include <gtest/gtest.h>

#include <string>

#include "base/quoted.h"

namespace quorlin::base {
namespace {

TEST(QuotedSafely, ShowsControlsAndBrokenUtf8AsHexAndCutsLongText) {
  const struct {
    std::string text;
    std::size_t most;
    std::string shown;
  } cases[] = {
      {"Creatures Village", 60, "Creatures Village"},
      {"caf\xc3\xa9 \xe6\x97\xa5", 60, "caf\xc3\xa9 \xe6\x97\xa5"},
      {"\x1b[2Jgone\x07", 60, "\\x1B[2Jgone\\x07"},
      {"tab\there\nline\r", 60, "tab\\x09here\\x0Aline\\x0D"},
      {std::string("nul\0end", 7), 60, "nul\\x00end"},
      {"\x7f", 60, "\\x7F"},
      {"\xc2\x9b"
       "31m",
       60, "\\xC2\\x9B31m"},                    // the C1 control CSI
      {"\xe9t\xe9", 60, "\\xE9t\\xE9"},         // Latin-1, not UTF-8
      {"\xc0\xaf", 60, "\\xC0\\xAF"},           // an overlong slash
      {"\xed\xa0\x80", 60, "\\xED\\xA0\\x80"},  // a surrogate
      {"\xe6\x97", 60, "\\xE6\\x97"},           // a character cut short
      {"abcdef", 3, "abc..."},
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 2, "\xc3\xa9\xc3\xa9..."},
      {"", 60, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(quoted_safely(c.text, c.most), c.shown);
  }
}

}  // namespace
}  // namespace quorlin::base
