#pragma once

// How a game takes a .cos file's event scripts. Either way each part of
// the file (an event script, the install script, the removal script) is a
// request of its own.

#include <string_view>

namespace quorlin::caos {

// kOwnRequests: an event script is "scrp F G S E" and a line feed, then its
// body, as the game's shared memory takes it. kWithinText: an event script
// is its own text with its `endm`, as an engine's TCP port takes it.
enum class ScriptForm { kOwnRequests, kWithinText };

// An engine's TCP port stops reading a request at these bytes, wherever
// they stand.
inline constexpr std::string_view kEndOfTcpRequest = "rscr\n";

}  // namespace quorlin::caos
