#include "toolkit/last_resort.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace quorlin::toolkit {
namespace {

const char* program_name = "quorlin";

[[noreturn]] void report_and_exit() {
  try {
    if (const std::exception_ptr error = std::current_exception()) {
      std::rethrow_exception(error);
    }
    std::fprintf(stderr, "%s: ended by an internal error\n", program_name);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", program_name, error.what());
  } catch (...) {
    std::fprintf(stderr, "%s: ended by an unknown error\n", program_name);
  }
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

void install_last_resort(const char* program) {
  program_name = program;
  std::set_terminate(report_and_exit);
}

}  // namespace quorlin::toolkit
