#pragma once

// Everything an exchange with the game uses of the system, in one bundle
// that tests replace with fakes.

#include "kernel/kernel.h"
#include "kernel/notes.h"
#include "kernel/processes.h"

namespace quorlin::kernel {

struct System {
  Kernel& kernel;
  Notes& notes;
  Processes& processes;
};

// The platform's own.
inline System system() { return System{system_kernel(), system_notes(), system_processes()}; }

}  // namespace quorlin::kernel
