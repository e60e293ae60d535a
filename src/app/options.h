#pragma once

// The window's command line: --wine [PREFIX], --tcp[=PORT], --help and --version are
// ours; every other word is left for the platform's toolkit (Qt's -platform,
// for one).

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/usage_error.h"
#include "route/route_choice.h"

namespace quorlin::app {

struct Options {
  route::RouteChoice route;  // --wine [PREFIX], --tcp[=PORT]
  bool help = false;
  bool version = false;
  std::vector<std::string> rest;  // the words that are not ours, in order
};

using UsageError = base::UsageError;

// `words` without the program's name. Throws UsageError.
Options parse_options(const std::vector<std::string>& words);

std::string usage();

}  // namespace quorlin::app
