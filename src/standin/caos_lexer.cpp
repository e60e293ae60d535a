/*
 * Cuts CAOS text into words and strings, each with the position where it starts, and prepares
 * token text for error messages. White space and comments only separate tokens. The lexer moves
 * through advance alone, which keeps line and column in step with the text.
 */
#include "standin/caos_lexer.h"

#include "base/ascii.h"

namespace quorlin::standin {
namespace {

constexpr std::size_t kShownOfAToken = 40;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  std::vector<Token> tokens() {
    std::vector<Token> result;
    for (;;) {
      while (at_ < text_.size() && is_space(text_[at_])) {
        advance();
      }
      if (at_ >= text_.size()) {
        return result;
      }
      if (text_[at_] == '*') {
        // The line's end is left for the white space loop, which counts the new line.
        while (at_ < text_.size() && text_[at_] != '\n') {
          advance();
        }
        continue;
      }
      result.push_back(text_[at_] == '"' ? string_literal() : word());
    }
  }

 private:
  void advance() {
    if (text_[at_] == '\n') {
      ++position_.line;
      position_.column = 1;
    } else {
      ++position_.column;
    }
    ++at_;
  }

  Token word() {
    Token token{{}, false, position_};
    // As the engine's: a string or a comment may follow a word unspaced.
    while (at_ < text_.size() && !is_space(text_[at_]) && text_[at_] != '"' && text_[at_] != '*') {
      token.text += text_[at_];
      advance();
    }
    return token;
  }

  Token string_literal() {
    Token token{{}, true, position_};
    advance();
    for (;;) {
      if (at_ >= text_.size()) {
        // The error points at the opening quote, since the end of the text says little about where
        // the mistake is.
        throw CaosError("string not closed (a \" is missing)", token.at);
      }
      const char c = text_[at_];
      if (c == '"') {
        advance();
        return token;
      }
      // A backslash is dropped only before a quote or another backslash; in \n both characters
      // stay.
      if (c == '\\' && at_ + 1 < text_.size() &&
          (text_[at_ + 1] == '"' || text_[at_ + 1] == '\\')) {
        advance();
      }
      token.text += text_[at_];
      advance();
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
  Position position_;
};

}  // namespace

std::string shown(const std::string& whole) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const bool cut = whole.size() > kShownOfAToken;
  // Cutting comes before escaping, so no \x escape is split; a tab shows as \x09.
  const std::string token = cut ? whole.substr(0, kShownOfAToken) : whole;
  std::string result;
  for (const char ch : token) {
    // Without the cast, bytes from 0x80 could be negative and be taken for control characters.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      result += "\\x";
      result += kHex[c >> 4];
      result += kHex[c & 0xF];
    } else {
      result += ch;
    }
  }
  return cut ? result + "..." : result;
}

std::string lower(std::string_view text) { return base::ascii_lower(text); }

std::vector<Token> tokens_of(std::string_view text) { return Lexer(text).tokens(); }

}  // namespace quorlin::standin
