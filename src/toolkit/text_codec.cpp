/*
 * Makes a copy of native text with one byte for each unit, and looks for lines over the length
 * limit.
 */
#include "toolkit/text_codec.h"

#include <algorithm>

namespace quorlin::toolkit {

std::string eight_bit_marked(std::u16string_view text) {
  std::string result(text.size(), '\0');
  for (std::size_t k = 0; k < text.size(); ++k) {
    result[k] = text[k] > 0xFF ? '\x1A' : static_cast<char>(static_cast<unsigned char>(text[k]));
  }
  return result;
}

bool has_long_line(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    // Without a further line feed, the line ends with the text.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (end - start > kLongLine) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace quorlin::toolkit
