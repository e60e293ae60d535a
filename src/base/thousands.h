#pragma once

// Numbers as people read them: 1048600 becomes "1,048,600", and 5000 ms
// "5 seconds".

#include <chrono>
#include <cstddef>
#include <string>

namespace quorlin::base {

inline std::string with_thousands(std::size_t value) {
  std::string digits = std::to_string(value);
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<std::size_t>(at), 1, ',');
  }
  return digits;
}

// Whole seconds as "1 second" or "16 seconds", others as milliseconds.
inline std::string duration_text(std::chrono::milliseconds time) {
  if (time.count() % 1000 != 0) {
    return with_thousands(static_cast<std::size_t>(time.count())) + " ms";
  }
  const auto seconds = static_cast<std::size_t>(time.count() / 1000);
  return with_thousands(seconds) + (seconds == 1 ? " second" : " seconds");
}

}  // namespace quorlin::base
