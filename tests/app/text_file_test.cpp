// A file's bytes and the window's text, by the text rule, both ways.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "app/text_file.h"
#include "base/game_text.h"

namespace quorlin::app {
namespace {

// Each case goes from bytes to text and back. The text holds one byte a character and plain line
// feeds, so what the file had is carried by its form alone.
TEST(TextFile, TellsTheFormAndGivesBackTheBytes) {
  struct Case {
    std::string bytes;
    std::string text;
    const char* form;
    bool mixed;
  };
  // C3 A9 is valid UTF-8 for U+00E9 and becomes the single byte E9. C3 28 is not valid, because 28
  // cannot continue a sequence, so that file is read as 8-bit.
  const Case cases[] = {
      {"a\r\nb\r\n", "a\nb\n", "UTF-8, CR LF", false},
      {"a\nb", "a\nb", "UTF-8, LF", false},
      {"a\rb\r", "a\nb\n", "UTF-8, CR", false},
      {"\xEF\xBB\xBF\xC3\xA9\r\n", "\xE9\n", "UTF-8 with BOM, CR LF", false},
      {"caf\xE9\n\xFF", "caf\xE9\n\xFF", "8-bit, LF", false},
      {"\xC3\x28\r\n", "\xC3\x28\n", "8-bit, CR LF", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const FileText file = text_of_file(c.bytes);
    EXPECT_EQ(file.text, c.text);
    EXPECT_EQ(form_words(file.form), c.form);
    EXPECT_EQ(file.form.mixed_line_ends, c.mixed);
    EXPECT_EQ(file_of_text(file.text, file.form), c.bytes);
  }
}

TEST(TextFile, MixedLineEndsBecomeTheMostCommon) {
  const FileText file = text_of_file("a\r\nb\nc\r\nd\r");
  EXPECT_TRUE(file.form.mixed_line_ends);
  EXPECT_EQ(file.form.line_end, LineEnd::kCrLf);
  // CR LF occurs twice, LF and CR once each. Saving therefore changes the ends after b and d, and
  // the file does not come back byte for byte.
  EXPECT_EQ(file_of_text(file.text, file.form), "a\r\nb\r\nc\r\nd\r\n");
}

TEST(TextFile, RefusesWhatIsNoTextForTheGame) {
  // These three bytes are valid UTF-8 for U+4E2D, which is above 255 and has no single byte.
  EXPECT_THROW(text_of_file("outs \"\xE4\xB8\xAD\""), base::NotEightBit);
  try {
    // The length is given because the constructor would otherwise stop at the zero. That zero is
    // the third character after the line feed.
    text_of_file(std::string("ab\ncd\0", 6));
    ADD_FAILURE() << "a zero byte was taken";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(),
                 "it holds a zero byte at line 2, column 3, so it is not a text file");
  }
}

}  // namespace
}  // namespace quorlin::app
