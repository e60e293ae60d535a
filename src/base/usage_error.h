#pragma once

// A command line that a program cannot take; the message names the word
// and what was expected, and the program adds how to get its help.

#include <stdexcept>

namespace quorlin::base {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace quorlin::base
