#pragma once

// The window's command line: --wine [PREFIX], --tcp[=PORT], --help and
// --version are ours; Qt's -platform, -display and -style, with their
// values, are left for the toolkit; one other word is a file to open.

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
  std::optional<std::string> file;  // FILE, opened in the input pane
  std::vector<std::string> rest;    // the words that are not ours, in order
};

using UsageError = base::UsageError;

// `words` without the program's name. Throws UsageError.
Options parse_options(const std::vector<std::string>& words);

std::string usage();

}  // namespace quorlin::app
