#pragma once

// Where the game's objects are looked for on this system, for messages:
// on Windows the system's own, on Linux our emulation's folder.

#include <string>

namespace quorlin::link {

std::string objects_location();

// Whether a game side holds the block `block` open now, where that can be
// known without making it (our emulation); on Windows always true, since
// opening is the only way to know there.
bool game_block_is_there(const std::string& block);

}  // namespace quorlin::link
