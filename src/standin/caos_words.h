#pragma once

// The stand-in's CAOS as words: a request cut into tokens by the CAOS lexer
// (caos/lexer.h), each with its line and column, and the error that names
// a place in the request.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_position.h"

namespace quorlin::standin {

using Position = base::TextPosition;

struct Token {
  std::string text;  // for a string literal: its characters, escapes undone
  bool is_string = false;
  Position at;
};

// The reply keeps the whole message: what() would end it at a 0 byte.
class CaosError : public std::runtime_error {
 public:
  CaosError(const std::string& what, Position at)
      : std::runtime_error("CAOS error"),
        reply_("Error: " + what + " at line " + std::to_string(at.line) + ", column " +
               std::to_string(at.column)) {}
  const std::string& reply() const { return reply_; }

 private:
  std::string reply_;
};

// A token as an error shows it: control bytes as \xHH, so that the reply
// stays readable and holds no 0 byte, which would end it in the block, and
// only its start, so that a message about a token of any length still fits
// the block with its line and column.
std::string shown(const std::string& whole);

std::string lower(std::string_view text);

// The words and string literals of `text`, in order, its comments left
// out; a byte string is a word of its own, which no command takes. Throws
// CaosError for a string or a byte string that is not closed.
std::vector<Token> tokens_of(std::string_view text);

}  // namespace quorlin::standin
