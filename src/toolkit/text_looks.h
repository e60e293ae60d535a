#pragma once

// How each TextStyle looks, on a light window and on a dark one: one table
// that every back end draws from, so that they never drift apart.

#include <cstdint>

#include "toolkit/sheet.h"

namespace quorlin::toolkit {

struct TextLook {
  bool coloured = false;    // false: the palette's own text colour
  std::uint32_t light = 0;  // 0xRRGGBB
  std::uint32_t dark = 0;
  bool bold = false;
  bool italic = false;
  bool wavy = false;  // underlined, so that colour is never the only sign
};

constexpr TextLook text_look(TextStyle style) {
  constexpr TextLook kLooks[] = {
      {false, 0, 0, false, false, false},               // plain
      {true, 0x1f4e9a, 0x8ab4f8, false, false, false},  // word
      {true, 0x8a2be2, 0xd7a8ff, true, false, false},   // keyword
      {true, 0xa64b00, 0xffb86c, false, false, false},  // number
      {true, 0x1a7f37, 0x7ee787, false, false, false},  // string
      {true, 0x8a6100, 0xe3b341, false, false, false},  // bytes
      {true, 0x6e7781, 0x9aa4ae, false, true, false},   // comment
      {true, 0xc62828, 0xff7b72, false, false, true},   // flaw
  };
  return kLooks[static_cast<int>(style)];
}

}  // namespace quorlin::toolkit
