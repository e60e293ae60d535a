#include "toolkit/text_codec.h"

#include <algorithm>

namespace quorlin::toolkit {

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
