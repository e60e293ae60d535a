/*
 * Fixed answers for Windows: a block is reported as there without looking.
 */
#include "link/object_place.h"

namespace quorlin::link {

std::string objects_place() { return "the game's shared memory on this system"; }

bool game_block_is_there(const std::string&) { return true; }

}  // namespace quorlin::link
