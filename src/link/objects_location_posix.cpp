/*
 * Names the emulation's folder for messages, falling back to words without it on a KernelError,
 * and asks the system kernel whether a block may be held.
 */
#include "kernel/kernel.h"
#include "kernel/posix_folder.h"
#include "link/objects_location.h"

namespace quorlin::link {

std::string objects_location() {
  try {
    return "Quorlin's emulation of the game's objects in " + kernel::object_directory();
  } catch (const kernel::KernelError&) {
    return "Quorlin's emulation of the game's objects";
  }
}

bool game_block_is_there(const std::string& block) {
  return kernel::system_kernel().mapping_may_be_held(block);
}

}  // namespace quorlin::link
