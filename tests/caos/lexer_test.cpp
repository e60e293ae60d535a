/*
 * Checks how lex cuts text into tokens, and how string_value reads a string token. A lex call
 * takes a start state and gives back the tokens with the state at the end, so text can be lexed
 * line by line by passing one line's end state to the next. Malformed text raises no error here:
 * its token is merely marked as not closed.
 */
#include "caos/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorlin::caos {
namespace {

// A token as "kind:text", closed or not ("!" after an unclosed one).
std::vector<std::string> shown(std::string_view text, LexState start = LexState::kTopLevel) {
  // Indexed by the token kind's number, so the names must stay in the order of that enum.
  static const char* const kKinds[] = {"word", "number", "string", "bytes", "comment", "flow"};
  std::vector<std::string> result;
  for (const Token& token : lex(text, start).tokens) {
    result.push_back(std::string(kKinds[static_cast<int>(token.kind)]) + ":" +
                     std::string(token.in(text)) + (token.closed ? "" : "!"));
  }
  return result;
}

TEST(Lexer, CutsTextIntoTokensOfEachKind) {
  using V = std::vector<std::string>;
  // A second point or a lone minus makes a word, not a number. A string stops at the line's end,
  // so in "a\nb" the later quote opens another unclosed string, whereas a byte string runs on
  // across lines.
  const struct {
    const char* name;
    const char* text;
    V tokens;
  } cases[] = {
      {"word_number_string_comment", "outs \"hi\" * note",
       V{"word:outs", "string:\"hi\"", "comment:* note"}},
      {"numbers", "3 -12 0.5 .5 - 1.2.3",
       V{"number:3", "number:-12", "number:0.5", "number:.5", "word:-", "word:1.2.3"}},
      {"flow_words_in_any_case", "DOIF va00 eq 1 endi Reps",
       V{"flow:DOIF", "word:va00", "word:eq", "number:1", "flow:endi", "flow:Reps"}},
      {"a_string_comment_or_bytes_right_after_a_word", "outs\"a\"x*c\nanim[1 2]",
       V{"word:outs", "string:\"a\"", "word:x", "comment:*c", "word:anim", "bytes:[1 2]"}},
      {"a_star_after_a_word_begins_a_comment", "va00* note", V{"word:va00", "comment:* note"}},
      {"escapes_keep_a_string_open", R"(outs "a \" * b\\" outv 1)",
       V{"word:outs", R"(string:"a \" * b\\")", "word:outv", "number:1"}},
      {"a_string_across_lines_is_not_closed", "outs \"a\nb\"",
       V{"word:outs", "string:\"a!", "word:b", "string:\"!"}},
      {"a_byte_string_spans_lines", "[1\n2] x", V{"bytes:[1\n2]", "word:x"}},
      {"an_unclosed_byte_string_runs_to_the_end", "x [1 2", V{"word:x", "bytes:[1 2!"}},
      {"words_in_strings_and_comments_are_not_words", "\"endm\" * scrp",
       V{"string:\"endm\"", "comment:* scrp"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shown(c.text), c.tokens);
  }
}

TEST(Lexer, TokensKnowTheirLineAndColumn) {
  const Lexed lexed = lex("outv 1\n  \"a\" frob\n");
  // Blanks and line ends make no tokens, and positions count from 1: two spaces put the string at
  // column 3, and its three characters and a space put frob at 7.
  ASSERT_EQ(lexed.tokens.size(), 4u);
  EXPECT_EQ(lexed.tokens[2].at, (base::TextPosition{2, 3}));
  EXPECT_EQ(lexed.tokens[3].at, (base::TextPosition{2, 7}));
}

TEST(Lexer, ALineMayBeginInsideAByteStringThatAnEarlierLineOpened) {
  EXPECT_EQ(lex("x [1").end, LexState::kInByteString);
  EXPECT_EQ(shown("2 3] outv 1", LexState::kInByteString),
            (std::vector<std::string>{"bytes:2 3]", "word:outv", "number:1"}));
  // Without a closing bracket the state carries over, even through an empty line.
  EXPECT_EQ(lex("2 3", LexState::kInByteString).end, LexState::kInByteString);
  EXPECT_EQ(lex("", LexState::kInByteString).end, LexState::kInByteString);
}

TEST(Lexer, AStringsValueUndoesItsEscapes) {
  // An unknown escape loses just its backslash: \q becomes q.
  EXPECT_EQ(string_value(R"("a \"b\" \\ \n\t\r\q")"), "a \"b\" \\ \n\t\rq");
  EXPECT_EQ(string_value("\"\""), "");
}

}  // namespace
}  // namespace quorlin::caos
