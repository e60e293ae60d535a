/*
 * Rewrites line breaks in one pass over the text, copying all other bytes unchanged.
 */
#include "base/line_ends.h"

namespace quorlin::base {

std::string with_line_feeds(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '\r') {
      result += '\n';
      // The LF of a CR LF pair is skipped, so the pair gives one break, not two.
      if (k + 1 < text.size() && text[k + 1] == '\n') {
        ++k;
      }
    } else {
      result += text[k];
    }
  }
  return result;
}

std::string with_crlf(std::string_view text) {
  std::string result;
  result.reserve(text.size() + text.size() / 16);
  for (std::size_t k = 0; k < text.size(); ++k) {
    // An LF that already follows a CR gets no second CR.
    if (text[k] == '\n' && (k == 0 || text[k - 1] != '\r')) {
      result += '\r';
    }
    result += text[k];
  }
  return result;
}

}  // namespace quorlin::base
