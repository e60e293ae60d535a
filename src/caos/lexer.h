#pragma once

// CAOS text cut into tokens as the engine reads it (rules measured on
// openc2e): white space separates words; a `*` begins a comment to the end
// of its line; a string runs from `"` to the next `"` on the same line that
// no `\` escapes; a byte string runs from `[` to the next `]`, across
// lines. A string, a byte string or a comment may begin right after a word,
// with no space between. Linear in the text's size; never throws.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_position.h"

namespace quorlin::caos {

enum class TokenKind {
  kWord,
  kNumber,
  kString,
  kByteString,
  kComment,
  kFlowWord,  // the words that shape a script: scrp, doif, reps, enum, subr, ...
};

struct Token {
  TokenKind kind = TokenKind::kWord;
  std::size_t begin = 0;  // bytes [begin, end) of the text, quotes and brackets included
  std::size_t end = 0;
  base::TextPosition at;  // where `begin` stands
  // False for a string that its line ends before its closing `"`, or a byte
  // string that the text ends before its `]`.
  bool closed = true;

  std::string_view in(std::string_view text) const { return text.substr(begin, end - begin); }
};

// Where a line begins: at the top level, or inside a byte string that an
// earlier line opened.
enum class LexState { kTopLevel, kInByteString };

struct Lexed {
  std::vector<Token> tokens;
  LexState end = LexState::kTopLevel;  // where a line after the text would begin
};

// The tokens of `text` one at a time, in order.
class Lexer {
 public:
  explicit Lexer(std::string_view text, LexState start = LexState::kTopLevel);
  // The next token; nothing at the text's end.
  std::optional<Token> next();
  // Where a line after the text would begin, once next() has given nothing.
  LexState end_state() const {
    return ends_in_byte_string_ ? LexState::kInByteString : LexState::kTopLevel;
  }

 private:
  Token made(TokenKind kind, std::size_t begin, bool closed);
  std::optional<Token> byte_string(std::size_t begin, std::size_t from);

  std::string_view text_;
  std::size_t at_ = 0;
  base::PositionCounter counter_;
  bool in_byte_string_ = false;
  bool ends_in_byte_string_ = false;
};

// All the tokens of `text`, in order. With `start` kInByteString, the text
// begins inside a byte string (as a line of an editor may).
Lexed lex(std::string_view text, LexState start = LexState::kTopLevel);

// Whether `word` (any case) is one of the words that shape a script.
bool is_flow_word(std::string_view word);

// Whether `word` is `lower` in any case (`lower` in lower case).
bool same_word(std::string_view word, std::string_view lower);

// A string token's characters, its quotes left out and its escapes undone
// as the engine undoes them: `\n`, `\t` and `\r` are a line feed, a tab and
// a carriage return; a backslash before any other character is dropped.
std::string string_value(std::string_view token_text);

}  // namespace quorlin::caos
