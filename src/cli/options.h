#pragma once

// The command line of quorlin-inject.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/exit_status.h"
#include "base/usage_error.h"
#include "route/route_choice.h"

namespace quorlin::cli {

using base::kExitAnswered;
using base::kExitError;
using base::kExitGameError;
using base::kExitNoAnswer;
using base::kExitUsage;

// The longest pause that --watch takes: a day.
inline constexpr long kLongestWatch = 86'400'000;

using UsageError = base::UsageError;

struct Options {
  std::optional<std::string> command;  // the words of COMMAND joined by spaces
  std::optional<std::string> file;     // -f FILE; "-" is standard input
  std::optional<std::string> cos;      // --cos FILE: a .cos file's parts; "-" is standard input
  bool remove = false;                 // --remove: the .cos file's removal script
  bool dry_run = false;                // --dry-run: print the .cos file's requests only
  bool bytes = false;                  // --bytes: the game's bytes both ways, unconverted
  bool raw = false;                    // --raw: a reply's control characters as they are
  bool each = false;        // --each: one command per line (or record) of standard input or FILE
  bool zero = false;        // -0: with --each, commands end at a 0 byte, not a line feed
  bool keep_going = false;  // --keep-going: with --each, on after a command that fails
  std::optional<long> watch_ms;  // --watch MS: the command again every MS milliseconds
  route::RouteChoice route;      // --wine [PREFIX], --tcp[=PORT]
  bool help = false;
  bool version = false;
};

// Options count only before the first word of the command (or up to --),
// so that `outv -5` is a command. With `slash_question_is_help`, as on
// Windows, /? asks for the help. Throws UsageError.
Options parse_options(const std::vector<std::string>& arguments,
                      bool slash_question_is_help = false);

// The help, up to its examples, which each system quotes in its own way.
std::string usage();

}  // namespace quorlin::cli
