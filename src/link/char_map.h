#pragma once

// The byte-to-character table of the game link: entry k is the character
// whose code is k. Made when the program is compiled, so it is complete
// before anything runs, and never changed.

#include <array>
#include <cstddef>

namespace quorlin::link {

constexpr std::array<char, 256> make_char_map() {
  std::array<char, 256> map = {};
  for (std::size_t k = 0; k < map.size(); ++k) {
    map[k] = static_cast<char>(static_cast<unsigned char>(k));
  }
  return map;
}

inline constexpr std::array<char, 256> kCharMap = make_char_map();

constexpr bool is_identity(const std::array<char, 256>& map) {
  for (std::size_t k = 0; k < map.size(); ++k) {
    if (static_cast<unsigned char>(map[k]) != k) {
      return false;
    }
  }
  return true;
}

}  // namespace quorlin::link
