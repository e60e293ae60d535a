#include "cli/text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace quorlin::cli {
namespace {

TEST(Utf8, DecodesOnlyWellFormedText) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
    std::u32string characters;
  };
  const Case cases[] = {
      {"ASCII", "outv 1", true, U"outv 1"},
      {"two bytes", "caf\xC3\xA9", true, U"caf\u00E9"},
      {"three bytes", "\xE2\x82\xAC", true, U"\u20AC"},
      {"four bytes", "\xF0\x9F\x98\x80", true, U"\U0001F600"},
      {"Latin-1", "caf\xE9", false, U""},
      {"cut short", "\xE2\x82", false, U""},
      {"overlong", "\xC0\xAF", false, U""},
      {"a surrogate", "\xED\xA0\x80", false, U""},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", false, U""},
      {"a lone continuation", "\x80", false, U""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u32string out;
    EXPECT_EQ(decode_utf8(c.bytes, out), c.valid);
    // What out holds after a refusal is left open, so only valid rows compare it.
    if (c.valid) {
      EXPECT_EQ(out, c.characters);
      EXPECT_EQ(encode_utf8(out), c.bytes);
    }
  }
}

TEST(GameText, InputIsUtf8WhenValidElseTheBytesAsTheyAre) {
  EXPECT_EQ(game_text_of_input("caf\xC3\xA9"), "caf\xE9");
  EXPECT_EQ(game_text_of_input("caf\xE9"), "caf\xE9");
  // C2 80 encodes U+0080 and becomes the byte 80: the number of the character is the byte.
  EXPECT_EQ(game_text_of_input("\xC2\x80"), "\x80");
  EXPECT_EQ(game_text_of_input("\xEF\xBB\xBFouts \"caf\xC3\xA9\""), "outs \"caf\xE9\"")
      << "a byte order mark begins many UTF-8 files";
  EXPECT_THROW(game_text_of_input("outs \"\xEF\xBB\xBF\""), NotEightBit)
      << "only at the start is it a mark";
  EXPECT_EQ(utf8_of_game_text("caf\xE9\xFF"), "caf\xC3\xA9\xC3\xBF");
}

TEST(GameText, ACharacterAbove00FFIsRefusedWithItsPlace) {
  // The six characters before the euro sign on the second line put it at column 7. ADD_FAILURE
  // catches the case where nothing is thrown.
  try {
    game_text_of_input("outv 1\nouts \"\xE2\x82\xAC\"");
    ADD_FAILURE() << "the euro sign was taken";
  } catch (const NotEightBit& error) {
    EXPECT_THAT(error.what(), ::testing::HasSubstr("the character \xE2\x82\xAC, U+20AC at line 2, "
                                                   "column 7"));
  }
}

TEST(Replies, AreShownSoThatATerminalObeysNoneOfThem) {
  struct Case {
    const char* name;
    std::string game_text;
    std::string shown;
  };
  const Case cases[] = {
      {"plain", "a b\tc\n", "a b\tc\n"},
      {"a title and a cleared screen", "\x1b]0;owned\x07\x1b[2J", "\\x1b]0;owned\\x07\\x1b[2J"},
      {"a carriage return and a 0 byte", std::string("a\rb\0", 4), "a\\x0db\\x00"},
      {"delete and a C1 control",
       "\x7f\x9b"
       "2J",
       "\\x7f\\x9b"
       "2J"},
      {"Latin-1 above them", "caf\xE9\xA0", "caf\xE9\xA0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(controls_shown(c.game_text), c.shown);
    EXPECT_EQ(controls_shown_in_utf8(utf8_of_game_text(c.game_text)), utf8_of_game_text(c.shown));
  }
}

TEST(Replies, OnOneLineWriteLineFeedsAndBackslashesSoThatTheyReadBack) {
  EXPECT_EQ(on_one_line("a\nb"), "a\\nb");
  EXPECT_EQ(on_one_line("a\\nb"), "a\\\\nb") << "a backslash and an n, not a line feed";
  EXPECT_EQ(on_one_line("\n"), "\\n");
  EXPECT_EQ(on_one_line("tab\tstays"), "tab\tstays");
}

}  // namespace
}  // namespace quorlin::cli
