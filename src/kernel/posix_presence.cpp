/*
 * Asks the file's locks whether the mapping is held; a KernelError, as for an empty name, counts
 * as not held.
 */
#include "kernel/posix_presence.h"

#include "kernel/kernel.h"
#include "kernel/posix_folder.h"
#include "kernel/posix_names.h"
#include "kernel/posix_shared_file.h"

namespace quorlin::kernel {

bool emulated_mapping_is_held(const std::string& name) noexcept {
  try {
    return shared_file_is_held(object_file_name(ObjectKind::kMapping, name, object_owner()));
  } catch (const KernelError&) {
    return false;
  }
}

}  // namespace quorlin::kernel
