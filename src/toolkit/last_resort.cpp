/*
 * Handles std::terminate by rethrowing the current exception to learn its type, reporting its
 * message and leaving with status 1.
 */
#include "toolkit/last_resort.h"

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
    tell_user(program_name, "ended by an internal error");
  } catch (const std::exception& error) {
    tell_user(program_name, error.what());
  } catch (...) {
    tell_user(program_name, "ended by an unknown error");
  }
  // Ends at once, without running static destructors or atexit handlers.
  std::_Exit(1);
}

}  // namespace

void install_last_resort(const char* program) {
  // Only the pointer is kept, so the string must last until the process ends.
  program_name = program;
  std::set_terminate(report_and_exit);
}

}  // namespace quorlin::toolkit
