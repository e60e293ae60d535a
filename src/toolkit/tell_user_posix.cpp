#include <cstdio>

#include "toolkit/last_resort.h"

namespace quorlin::toolkit {

void tell_user(const char* program, const char* line) {
  std::fprintf(stderr, "%s: %s\n", program, line);
  std::fflush(stderr);
}

}  // namespace quorlin::toolkit
