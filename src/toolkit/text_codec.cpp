#include "toolkit/text_codec.h"

#include <algorithm>
#include <cstdio>

namespace quorlin::toolkit {
namespace {

bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

[[noreturn]] void refuse(std::u16string_view text, std::size_t at) {
  int line = 1;
  int column = 1;
  for (std::size_t k = 0; k < at; ++k) {
    if (text[k] == u'\n') {
      ++line;
      column = 1;
    } else if (!is_low_surrogate(text[k])) {
      ++column;
    }
  }
  char32_t code = text[at];
  if (is_high_surrogate(text[at]) && at + 1 < text.size() && is_low_surrogate(text[at + 1])) {
    code = 0x10000 + ((static_cast<char32_t>(text[at]) - 0xD800) << 10) +
           (static_cast<char32_t>(text[at + 1]) - 0xDC00);
  }
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
  throw TextNotEightBit("the text holds the character " + std::string(name) + " at line " +
                        std::to_string(line) + ", column " + std::to_string(column) +
                        ", which has no 8-bit code (only U+0000 to U+00FF have one); "
                        "remove or replace it");
}

}  // namespace

std::string to_eight_bit(std::u16string_view text) {
  std::string result(text.size(), '\0');
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] > 0xFF) {
      refuse(text, k);
    }
    result[k] = static_cast<char>(static_cast<unsigned char>(text[k]));
  }
  return result;
}

std::u16string from_eight_bit(std::string_view text) {
  std::u16string result(text.size(), u'\0');
  for (std::size_t k = 0; k < text.size(); ++k) {
    result[k] = static_cast<char16_t>(static_cast<unsigned char>(text[k]));
  }
  return result;
}

bool has_long_line(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (end - start > kLongLine) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace quorlin::toolkit
