#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include "cli/console.h"

namespace quorlin::cli {

void use_binary_streams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

bool stdin_is_terminal() { return _isatty(_fileno(stdin)) != 0; }

}  // namespace quorlin::cli
