#pragma once

// What quorlin-inject writes to standard error. On a terminal each line's
// control characters (but line feed and tab) are shown as \xHH, since a
// message may quote what a game, an engine or a bridge sent, and the
// terminal must obey none of it.

#include <string>

namespace quorlin::cli {

// What begins each message of quorlin-inject's own.
inline constexpr const char* kOwnPrefix = "quorlin-inject: ";

// The line as it is, then a line feed.
void print_error_line(const std::string& line);

// kOwnPrefix and the message.
void tell(const std::string& message);

}  // namespace quorlin::cli
