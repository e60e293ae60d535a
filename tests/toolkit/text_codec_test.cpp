/*
 * Checks the crossing between the program's text and the controls' text: UTF-16 to and from one
 * byte a character, the refusal of characters that do not fit, the search for overlong lines, and
 * the change of line ends in both directions. Apart from the first test, each one runs a table of
 * cases.
 */
#include "toolkit/text_codec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace quorlin::toolkit {
namespace {

TEST(TextCodec, EveryCodeUpTo255IsItsByteBothWays) {
  std::u16string native;
  std::string bytes;
  // Goes through all 256 codes, NUL included. From 128 up a signed char is negative, so the way
  // back must not extend the sign: byte E9 has to give U+00E9, not U+FFE9.
  for (int k = 0; k < 256; ++k) {
    native += static_cast<char16_t>(k);
    bytes += static_cast<char>(k);
  }
  EXPECT_EQ(to_eight_bit(native), bytes);
  EXPECT_EQ(from_eight_bit(bytes), native);
}

struct RefusalCase {
  const char* name;
  std::u16string text;
  const char* where;
};

// Lines and columns count from 1, and the first character that does not fit is the one named. A
// surrogate pair is reported as its one code point, and U+00FF still passes.
TEST(TextCodec, ACharacterAbove255IsRefusedByNameAndPlace) {
  const RefusalCase cases[] = {
      {"first", u"\u4E2D", "U+4E2D at line 1, column 1"},
      {"later_line", u"outs \"a\"\nouts \"\u20AC\"", "U+20AC at line 2, column 7"},
      {"beyond_the_basic_plane", u"ab\U0001F600", "U+1F600 at line 1, column 3"},
      {"after_a_surrogate_pair", u"\U0001F600x\u0100", "U+1F600 at line 1, column 1"},
      {"first_above_255", u"\u00FF\u0100", "U+0100 at line 1, column 2"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      to_eight_bit(c.text);
      // Reached only when nothing was thrown; an exception of another type passes the catch and
      // gtest fails the test.
      ADD_FAILURE() << "not refused";
    } catch (const TextNotEightBit& error) {
      EXPECT_THAT(error.what(), ::testing::HasSubstr(c.where));
    }
  }
}

// Where the panes stop wrapping: a line over the limit, wherever it lies.
TEST(TextCodec, ALongLineIsFoundWhereverItLies) {
  const std::string longest(kLongLine, 'x');
  const struct {
    std::string text;
    bool long_line;
  } cases[] = {
      {"", false},
      {longest, false},
      {longest + "\n" + longest + "\n", false},
      {longest + "x", true},
      {"short\n" + longest + "x", true},
      {"short\n" + longest + "x\nshort", true},
      {std::string(100'000, '\n'), false},
  };
  for (const auto& one : cases) {
    // Prints the size rather than the text, which can be 100,000 line feeds.
    EXPECT_EQ(has_long_line(one.text), one.long_line) << one.text.size() << " characters";
  }
}

TEST(TextCodec, LineEndsCrossBetweenTheProgramAndTheControls) {
  // In both tables the control's form stands first, so the first table reads from input to result
  // and the second from result to input.
  struct Case {
    const char* native;
    const char* program;
  };
  // What a control gives back, and what the program reads.
  const Case read[] = {{"a\r\nb", "a\nb"}, {"a\rb", "a\nb"}, {"\r\r\n\n", "\n\n\n"},
                       {"end\r", "end\n"}, {"none", "none"}, {"", ""}};
  // CR LF counts as one line end and a CR or LF alone as another: "\r\r\n\n" is CR, CR LF, LF and
  // gives three.
  for (const Case& c : read) {
    SCOPED_TRACE(c.native);
    EXPECT_EQ(with_line_feeds(c.native), c.program);
  }
  // What the program gives, and what an EDIT control is given.
  const Case written[] = {{"a\r\nb", "a\nb"},     {"\r\n\r\n", "\n\n"},       {"a\r\nb", "a\r\nb"},
                          {"\r\nx\r\n", "\nx\n"}, {"\r\xe9\r\n", "\r\xe9\n"}, {"", ""}};
  // A CR LF already there is not doubled, and a CR alone stays as it is.
  for (const Case& c : written) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(with_crlf(c.program), c.native);
  }
}

}  // namespace
}  // namespace quorlin::toolkit
