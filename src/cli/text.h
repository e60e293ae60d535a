#pragma once

// The game's text as quorlin-inject reads and writes it: the text rule
// (base/game_text.h), and replies written to a stream.

#include <cstdio>
#include <string>
#include <string_view>

#include "base/game_text.h"

namespace quorlin::cli {

using base::decode_utf8;
using base::encode_utf8;
using base::game_text_of;
using base::game_text_of_input;
using base::NotEightBit;
using base::utf8_of_game_text;

// What follows a reply: a line feed when it does not end with one (one
// command's reply), or always a line feed or a 0 byte (each of many).
enum class ReplyEnd { kLineIfMissing, kLineFeed, kZeroByte };

// Writes the reply to a stream, as the game's bytes with `as_bytes`, else as
// UTF-8, then its end, and flushes; false, with errno set, on failure.
bool write_reply_to(std::FILE* stream, std::string_view game_text, bool as_bytes,
                    ReplyEnd end = ReplyEnd::kLineIfMissing);

// A reply on one line, for many replies in a row: each line feed written
// \n and each backslash \\.
std::string on_one_line(std::string_view game_text);

// What a terminal shows of a reply, so that it obeys none of it: each
// control character but line feed and tab (codes 0 to 31, 127, and 128 to
// 159) written \xHH.
std::string controls_shown(std::string_view game_text);

// The same for a message in UTF-8, whose controls of 128 to 159 are two
// bytes each.
std::string controls_shown_in_utf8(std::string_view utf8_text);

}  // namespace quorlin::cli
