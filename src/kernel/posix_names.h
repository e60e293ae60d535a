#pragma once

// What the POSIX emulation calls a named object: one file in the user's
// object folder (posix_folder.h) per object, named for its kind, its
// owner's uid and its name. Characters outside [A-Za-z0-9._-] are written as %XX. Throws
// KernelError for a name that is empty or too long for a file name.

#include <string>
#include <string_view>

namespace quorlin::kernel {

enum class ObjectKind { kMapping, kEvent, kTurn, kNote };

std::string object_file_name(ObjectKind kind, std::string_view name, unsigned uid);

}  // namespace quorlin::kernel
