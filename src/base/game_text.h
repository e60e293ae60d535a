#pragma once

// The game's text rule: the game's text is 8-bit, code n being U+00nn.
// What a person types or reads crosses as characters (UTF-8 in files and
// terminals, UTF-16 in the native controls); these turn one into the other.

#include <stdexcept>
#include <string>
#include <string_view>

namespace quorlin::base {

// A character that has no 8-bit code; the message names it and where it is.
class NotEightBit : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Decodes UTF-8; false, leaving `out` unspecified, when `bytes` is not
// valid UTF-8 (overlong forms and surrogates included).
bool decode_utf8(std::string_view bytes, std::u32string& out);

std::string encode_utf8(std::u32string_view characters);

// The game's text for these characters; throws NotEightBit. UTF-16's
// surrogate pairs count as one character.
std::string game_text_of(std::u32string_view characters);
std::string game_text_of(std::u16string_view characters);

// Text read from a file or standard input: UTF-8 when it is valid UTF-8,
// a byte order mark at its start left out, else the game's bytes as they
// are. Throws NotEightBit.
std::string game_text_of_input(std::string_view bytes);

// The game's text as UTF-8, for a terminal, a pipe or a file.
std::string utf8_of_game_text(std::string_view game_text);

// The game's text as UTF-16, for the native controls.
std::u16string utf16_of_game_text(std::string_view game_text);

}  // namespace quorlin::base
