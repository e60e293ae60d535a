#include "cli/error_output.h"

#include <cstdio>

#include "cli/console.h"
#include "cli/text.h"

namespace quorlin::cli {

void print_error_line(const std::string& line) {
  const std::string shown = stderr_is_terminal() ? controls_shown_in_utf8(line) : line;
  std::fprintf(stderr, "%s\n", shown.c_str());
}

void tell(const std::string& message) { print_error_line(kOwnPrefix + message); }

}  // namespace quorlin::cli
