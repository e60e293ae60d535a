#pragma once

// Installs the process's last resort for an error that nothing caught:
// its message on standard error and exit status 1, instead of an abort.

namespace quorlin::toolkit {

void install_last_resort(const char* program);

// Tells the user `line` where the platform lets a program without a window
// speak: standard error, or a message box when a Windows program has none.
void tell_user(const char* program, const char* line);

}  // namespace quorlin::toolkit
