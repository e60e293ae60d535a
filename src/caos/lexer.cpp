/*
 * Reads CAOS text token by token with a single position, at_, that only moves forward.
 * Lexer::next() skips white space, picks the kind of token by its first character and moves at_ to
 * the token's end before made() records the range. lex() collects the same tokens in a list and
 * adds the state in which a following line would begin. Tokens hold offsets and no text, so their
 * reader needs the text they came from.
 */
#include "caos/lexer.h"

#include <algorithm>
#include <array>
#include <optional>

namespace quorlin::caos {
namespace {

constexpr std::array<std::string_view, 23> kFlowWords = {
    "scrp", "endm", "rscr", "doif", "elif", "else", "endi", "reps", "repe", "loop", "untl", "ever",
    "enum", "esee", "etch", "epas", "next", "subr", "gsub", "retn", "inst", "slow", "stop"};

// CAOS words are ASCII in any case; no locale may change that.
constexpr char lowered(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A `]` is not here, so one outside a byte string is part of a word.
bool ends_word(char c) { return is_space(c) || c == '"' || c == '[' || c == '*'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An integer or a decimal, with an optional sign: "3", "-12", "0.5", ".5".
bool is_number(std::string_view word) {
  std::size_t k = !word.empty() && word[0] == '-' ? 1 : 0;
  bool digits = false;
  bool point = false;
  for (; k < word.size(); ++k) {
    if (is_digit(word[k])) {
      digits = true;
    } else if (word[k] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // "-" and "." have no digit and so are words; "5." is a number.
  return digits;
}

}  // namespace

Lexer::Lexer(std::string_view text, LexState start)
    : text_(text), counter_(text), in_byte_string_(start == LexState::kInByteString) {}

std::optional<Token> Lexer::next() {
  // The rest of a byte string from an earlier line becomes a token that begins at 0 with no `[`:
  // "1 2] outv" gives [0, 4) first.
  if (in_byte_string_) {
    in_byte_string_ = false;
    if (std::optional<Token> tail = byte_string(0, 0)) {
      return tail;
    }
  }
  while (at_ < text_.size() && is_space(text_[at_])) {
    ++at_;
  }
  if (at_ >= text_.size()) {
    return std::nullopt;
  }
  const std::size_t begin = at_;
  const char c = text_[at_];
  if (c == '*') {
    // The line end stays outside the comment; without one the comment runs to the end of the text.
    at_ = std::min(text_.find('\n', at_), text_.size());
    return made(TokenKind::kComment, begin, true);
  }
  if (c == '"') {
    ++at_;
    while (at_ < text_.size() && text_[at_] != '"' && text_[at_] != '\n') {
      // A backslash takes the next character with it, so `"a\"b"` is one token of 6 bytes. It
      // never takes a line feed, which must still end an unclosed string.
      at_ += text_[at_] == '\\' && at_ + 1 < text_.size() && text_[at_ + 1] != '\n'
                 ? std::size_t{2}
                 : std::size_t{1};
    }
    const bool closed = at_ < text_.size() && text_[at_] == '"';
    at_ += closed ? 1 : 0;
    return made(TokenKind::kString, begin, closed);
  }
  if (c == '[') {
    return byte_string(begin, begin + 1);
  }
  // Takes at least one character, since white space, `*`, `"` and `[` were dealt with above; so
  // each call moves on.
  while (at_ < text_.size() && !ends_word(text_[at_])) {
    ++at_;
  }
  const std::string_view word = text_.substr(begin, at_ - begin);
  return made(is_number(word)      ? TokenKind::kNumber
              : is_flow_word(word) ? TokenKind::kFlowWord
                                   : TokenKind::kWord,
              begin, true);
}

Token Lexer::made(TokenKind kind, std::size_t begin, bool closed) {
  return Token{kind, begin, at_, counter_.at(begin), closed};
}

std::optional<Token> Lexer::byte_string(std::size_t begin, std::size_t from) {
  const std::size_t close = text_.find(']', from);
  at_ = close == std::string_view::npos ? text_.size() : close + 1;
  if (close == std::string_view::npos) {
    ends_in_byte_string_ = true;
  }
  // Happens only for an empty text that starts inside a byte string. There is no token to give,
  // but the end state is already set, so an empty line leaves the byte string open.
  if (at_ == begin) {
    return std::nullopt;
  }
  return made(TokenKind::kByteString, begin, close != std::string_view::npos);
}

Lexed lex(std::string_view text, LexState start) {
  Lexed lexed;
  Lexer lexer(text, start);
  while (std::optional<Token> token = lexer.next()) {
    lexed.tokens.push_back(*token);
  }
  // Read after the loop, as the scan for the last token may still set it.
  lexed.end = lexer.end_state();
  return lexed;
}

bool is_flow_word(std::string_view word) {
  // Must come before the loop, which reads exactly four characters.
  if (word.size() != 4) {
    return false;
  }
  // Lowered once, not once for each flow word: this runs for every word.
  char lower[4];
  for (std::size_t k = 0; k < 4; ++k) {
    lower[k] = lowered(word[k]);
  }
  return std::find(kFlowWords.begin(), kFlowWords.end(), std::string_view(lower, 4)) !=
         kFlowWords.end();
}

bool same_word(std::string_view word, std::string_view lower) {
  if (word.size() != lower.size()) {
    return false;
  }
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (lowered(word[k]) != lower[k]) {
      return false;
    }
  }
  return true;
}

std::string string_value(std::string_view token_text) {
  std::string value;
  // An unclosed token has no last quote to leave out, and a lone `"` is not counted as its own
  // closing quote; it gives an empty value.
  const std::size_t last = token_text.size() >= 2 && token_text.back() == '"' ? 1 : 0;
  for (std::size_t k = 1; k + last < token_text.size(); ++k) {
    char c = token_text[k];
    // A backslash with nothing after it before the token's end is kept as it is.
    if (c == '\\' && k + 1 + last < token_text.size()) {
      c = token_text[++k];
      c = c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    value += c;
  }
  return value;
}

}  // namespace quorlin::caos
