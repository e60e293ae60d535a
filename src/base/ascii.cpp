/*
 * Folds case by its own range test, so the C locale has no say.
 */
#include "base/ascii.h"

namespace quorlin::base {

std::string ascii_lower(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return result;
}

}  // namespace quorlin::base
