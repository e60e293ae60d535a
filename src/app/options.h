#pragma once

// The window's command line: --wine [PREFIX], --help and --version are
// ours; every other word is left for the platform's toolkit (Qt's -platform,
// for one).

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorlin::app {

struct Options {
  std::optional<std::string> wine;  // the prefix, empty for the default one
  bool help = false;
  bool version = false;
  std::vector<std::string> rest;  // the words that are not ours, in order
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `words` without the program's name. Throws UsageError.
Options parse_options(const std::vector<std::string>& words);

extern const char* const kUsage;

}  // namespace quorlin::app
