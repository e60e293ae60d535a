#pragma once

// The text rule of quorlin-inject: what a person types or reads crosses as
// characters, and the game's text is 8-bit, code n being U+00nn.

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorlin::cli {

// A character that has no 8-bit code; the message names it and where it is,
// in the words the window uses.
class NotEightBit : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Decodes UTF-8; false, leaving `out` unspecified, when `bytes` is not
// valid UTF-8 (overlong forms and surrogates included).
bool decode_utf8(std::string_view bytes, std::u32string& out);

std::string encode_utf8(std::u32string_view characters);

// The game's text for these characters; throws NotEightBit.
std::string game_text_of(std::u32string_view characters);

// Text read from a file or standard input: UTF-8 when it is valid UTF-8,
// a byte order mark at its start left out, else the game's bytes as they
// are. Throws NotEightBit.
std::string game_text_of_input(std::string_view bytes);

// The game's text as UTF-8, for a terminal, a pipe or a file.
std::string utf8_of_game_text(std::string_view game_text);

// What follows a reply: a line feed when it does not end with one (one
// command's reply), or always a line feed or a 0 byte (each of many).
enum class ReplyEnd { kLineIfMissing, kLineFeed, kZeroByte };

// Writes the reply to a stream, as the game's bytes with `as_bytes`, else as
// UTF-8, then its end, and flushes; false, with errno set, on failure.
bool write_reply_to(std::FILE* stream, std::string_view game_text, bool as_bytes,
                    ReplyEnd end = ReplyEnd::kLineIfMissing);

}  // namespace quorlin::cli
