#include <unistd.h>

#include "cli/console.h"

namespace quorlin::cli {

void use_binary_streams() {}

bool stdin_is_terminal() { return isatty(STDIN_FILENO) == 1; }

}  // namespace quorlin::cli
