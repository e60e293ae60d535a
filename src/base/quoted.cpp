/*
 * Walks the text from its front, copying each whole printable UTF-8 character and escaping any
 * other byte on its own, until the text or the allowance of characters runs out.
 */
#include "base/quoted.h"

namespace quorlin::base {
namespace {

// The high half of the byte comes first: 0x1B becomes \x1B.
void escape(std::string& into, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  into += "\\x";
  into += kHex[byte >> 4];
  into += kHex[byte & 0xF];
}

// The length of the UTF-8 character at the start of `text` that is safe to
// show as it is (printable, whole, shortest form), or 0.
std::size_t printable_character(std::string_view text) {
  const auto first = static_cast<unsigned char>(text[0]);
  if (first < 0x80) {
    return first >= 0x20 && first != 0x7F ? 1 : 0;
  }
  // 0x80 to 0xBF only continue a character, and 0xC0 and 0xC1 could only begin overlong forms, so
  // none of them may start one.
  const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC2 ? 2 : 0;
  if (length == 0 || first > 0xF4 || text.size() < length) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      return 0;
    }
  }
  // The second byte settles what the first leaves open: ED A0 80 has the right shape but would be
  // the surrogate U+D800.
  const auto second = static_cast<unsigned char>(text[1]);
  const bool c1_control = first == 0xC2 && second < 0xA0;
  const bool overlong = (first == 0xE0 && second < 0xA0) || (first == 0xF0 && second < 0x90);
  const bool surrogate = first == 0xED && second >= 0xA0;
  const bool too_high = first == 0xF4 && second >= 0x90;
  return c1_control || overlong || surrogate || too_high ? 0 : length;
}

}  // namespace

std::string quoted_safely(std::string_view text, std::size_t most) {
  std::string shown;
  std::size_t characters = 0;
  while (!text.empty()) {
    // Tested only while text remains, so a text of exactly `most` characters gets no dots.
    if (characters == most) {
      return shown + "...";
    }
    const std::size_t length = printable_character(text);
    if (length == 0) {
      escape(shown, static_cast<unsigned char>(text[0]));
      // Only one byte is dropped, so a good character right after a broken one is still shown.
      text.remove_prefix(1);
    } else {
      shown.append(text.substr(0, length));
      text.remove_prefix(length);
    }
    ++characters;
  }
  return shown;
}

}  // namespace quorlin::base
