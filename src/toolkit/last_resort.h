#pragma once

// Installs the process's last resort for an error that nothing caught:
// its message on standard error and exit status 1, instead of an abort.

namespace quorlin::toolkit {

void install_last_resort(const char* program);

}  // namespace quorlin::toolkit
