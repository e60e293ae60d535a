/*
 * Converts between UTF-8, UTF-16 and the game's 8-bit text, where a byte's value is its Unicode
 * code point, U+0000 to U+00FF. Input is decoded to code points, then narrowed one by one. A
 * character that does not fit stops the conversion with NotEightBit, so text is not silently
 * altered. The way back cannot fail, as each byte has a code point.
 */
#include "base/game_text.h"

#include <cstdio>

#include "base/text_position.h"

namespace quorlin::base {
namespace {

constexpr char32_t kLastEightBit = 0xFF;

bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

[[noreturn]] void refuse(char32_t code, TextPosition at) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
  throw NotEightBit("the text holds the character " + encode_utf8(std::u32string(1, code)) + ", " +
                    name + " at line " + std::to_string(at.line) + ", column " +
                    std::to_string(at.column) +
                    ", which has no 8-bit code (only U+0000 to U+00FF have one); remove or "
                    "replace it");
}

}  // namespace

// On false, `out` holds the characters before the bad sequence, so callers must not use it as the
// text.
bool decode_utf8(std::string_view bytes, std::u32string& out) {
  out.clear();
  out.reserve(bytes.size());
  for (std::size_t k = 0; k < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[k]);
    // The lead byte's high bits give the length; 0 marks a byte that cannot begin a character,
    // such as a continuation byte.
    const int length = lead < 0x80           ? 1
                       : (lead >> 5) == 0x6  ? 2
                       : (lead >> 4) == 0xE  ? 3
                       : (lead >> 3) == 0x1E ? 4
                                             : 0;
    if (length == 0 || k + static_cast<std::size_t>(length) > bytes.size()) {
      return false;
    }
    // The mask keeps the lead's payload bits: 1F for two bytes, 0F for three, 07 for four. C3 A9
    // gives 3, then 3 << 6 | 29 = E9.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(bytes[k + static_cast<std::size_t>(i)]);
      if ((next >> 6) != 0x2) {
        return false;
      }
      code = (code << 6) | (next & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses a code written longer than it need be (C0 80 gives 0, below 80), one beyond Unicode,
    // and surrogates, which UTF-8 does not allow.
    if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    out += code;
    k += static_cast<std::size_t>(length);
  }
  return true;
}

std::string encode_utf8(std::u32string_view characters) {
  std::string out;
  out.reserve(characters.size());
  for (const char32_t c : characters) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string game_text_of(std::u32string_view characters) {
  std::string text(characters.size(), '\0');
  for (std::size_t k = 0; k < characters.size(); ++k) {
    if (characters[k] > kLastEightBit) {
      // The position is worked out only on failure, so good text does not pay for counting lines.
      refuse(characters[k], BasicPositionCounter<char32_t>(characters).at(k));
    }
    text[k] = static_cast<char>(static_cast<unsigned char>(characters[k]));
  }
  return text;
}

std::string game_text_of(std::u16string_view characters) {
  std::string text(characters.size(), '\0');
  for (std::size_t k = 0; k < characters.size(); ++k) {
    const char16_t c = characters[k];
    if (c > kLastEightBit) {
      char32_t code = c;
      if (is_high_surrogate(c) && k + 1 < characters.size() &&
          is_low_surrogate(characters[k + 1])) {
        // The pair is joined so that the message names the real character: D83D DE00 gives 10000 +
        // F400 + 200 = 1F600. A lone surrogate is reported by its own number.
        code = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) +
               (static_cast<char32_t>(characters[k + 1]) - 0xDC00);
      }
      refuse(code, BasicPositionCounter<char16_t>(characters).at(k));
    }
    text[k] = static_cast<char>(static_cast<unsigned char>(c));
  }
  return text;
}

std::string game_text_of_input(std::string_view bytes) {
  std::u32string characters;
  // Bytes that are not UTF-8 are taken to be game text already and returned unchanged.
  if (!decode_utf8(bytes, characters)) {
    return std::string(bytes);
  }
  // Editors on Windows begin UTF-8 files with a byte order mark: it marks
  // the encoding, and is no character of the command.
  const bool marked = !characters.empty() && characters.front() == U'\uFEFF';
  // Only one mark at the very start is skipped; left in, U+FEFF would be refused as having no
  // 8-bit code.
  return game_text_of(std::u32string_view(characters).substr(marked ? 1 : 0));
}

std::string utf8_of_game_text(std::string_view game_text) {
  std::u32string characters(game_text.size(), U'\0');
  for (std::size_t k = 0; k < game_text.size(); ++k) {
    // Through unsigned char, because a signed char would turn E9 into FFFFFFE9.
    characters[k] = static_cast<unsigned char>(game_text[k]);
  }
  return encode_utf8(characters);
}

// One unit for each byte, so an offset into the game text is the same offset in the result.
std::u16string utf16_of_game_text(std::string_view game_text) {
  std::u16string result(game_text.size(), u'\0');
  for (std::size_t k = 0; k < game_text.size(); ++k) {
    result[k] = static_cast<char16_t>(static_cast<unsigned char>(game_text[k]));
  }
  return result;
}

}  // namespace quorlin::base
