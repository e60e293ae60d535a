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
  bool bytes = false;                  // --bytes: the game's bytes both ways, unconverted
  std::optional<std::string> wine;     // --wine [PREFIX]: the prefix, empty for the default one
  bool help = false;
  bool version = false;
};

// Options count only before the first word of the command (or up to --),
// so that `outv -5` is a command. With `slash_question_is_help`, as on
// Windows, /? asks for the help. Throws UsageError.
Options parse_options(const std::vector<std::string>& arguments,
                      bool slash_question_is_help = false);

// The help, up to its examples, which each system quotes in its own way.
extern const char* const kUsage;

}  // namespace quorlin::cli
