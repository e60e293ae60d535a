/*
 * Words for messages about where the emulated objects live, without the folder when the kernel
 * cannot name it, and a check for a held block.
 */
#include "kernel/kernel.h"
#include "kernel/posix_folder.h"
#include "kernel/posix_presence.h"
#include "link/object_place.h"

namespace quorlin::link {

std::string objects_place() {
  try {
    return "Quorlin's emulation of the game's objects in " + kernel::object_directory();
  } catch (const kernel::KernelError&) {
    return "Quorlin's emulation of the game's objects";
  }
}

bool game_block_is_there(const std::string& block) {
  return kernel::emulated_mapping_is_held(block);
}

}  // namespace quorlin::link
