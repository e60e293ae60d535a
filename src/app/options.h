#pragma once

// The window's command line: --wine [PREFIX], --tcp[=PORT], --help and
// --version are ours; Qt's -platform, -display and -style, with their
// values, are left for the toolkit; any other word is wrong usage.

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
