#pragma once

// The command line of quorlin-inject.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorlin::cli {

inline constexpr int kExitAnswered = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNoAnswer = 3;

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Options {
  std::optional<std::string> command;  // the words of COMMAND joined by spaces
  std::optional<std::string> file;     // -f FILE; "-" is standard input
  bool help = false;
  bool version = false;
};

// Throws UsageError.
Options parse_options(const std::vector<std::string>& arguments);

extern const char* const kUsage;

}  // namespace quorlin::cli
