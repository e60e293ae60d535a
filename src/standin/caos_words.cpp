#include "standin/caos_words.h"

#include "base/ascii.h"
#include "caos/lexer.h"

namespace quorlin::standin {
namespace {

constexpr std::size_t kShownOfAToken = 40;

}  // namespace

std::string shown(const std::string& whole) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Cuts before escaping, so the limit counts raw bytes: 40 control bytes still come out as 160
  // characters and the dots.
  const bool cut = whole.size() > kShownOfAToken;
  const std::string token = cut ? whole.substr(0, kShownOfAToken) : whole;
  std::string result;
  for (const char ch : token) {
    // Where char is signed, a byte from 0x80 up would be negative and pass for a control byte;
    // unsigned, it is copied as it is.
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

std::vector<Token> tokens_of(std::string_view text) {
  std::vector<Token> tokens;
  for (const caos::Token& token : caos::lex(text).tokens) {
    const bool is_string = token.kind == caos::TokenKind::kString;
    // Checked before the token is decoded, so string_value gets closed literals only.
    if (!token.closed) {
      throw CaosError(is_string ? "string not closed on its line (a \" is missing)"
                                : "byte string not closed (a ] is missing)",
                      token.at);
    }
    if (token.kind != caos::TokenKind::kComment) {
      tokens.push_back(
          Token{is_string ? caos::string_value(token.in(text)) : std::string(token.in(text)),
                is_string, token.at});
    }
  }
  return tokens;
}

}  // namespace quorlin::standin
