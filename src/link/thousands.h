#pragma once

// A count as people read it: 1048600 becomes "1,048,600".

#include <cstddef>
#include <string>

namespace quorlin::link {

inline std::string with_thousands(std::size_t value) {
  std::string digits = std::to_string(value);
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<std::size_t>(at), 1, ',');
  }
  return digits;
}

}  // namespace quorlin::link
