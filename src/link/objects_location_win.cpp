/*
 * A fixed phrase for messages, and a held-block question passed on to the system kernel.
 */
#include "link/objects_location.h"

#include "kernel/kernel.h"

namespace quorlin::link {

std::string objects_location() { return "the game's shared memory on this system"; }

bool game_block_is_there(const std::string& block) {
  return kernel::system_kernel().mapping_may_be_held(block);
}

}  // namespace quorlin::link
