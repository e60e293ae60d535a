#pragma once

// How a program reaches the game, chosen once from its command line by the
// one parser that quorlin and quorlin-inject share: the way on its own
// (found at each exchange), --wine [PREFIX] (a bridge into a Wine prefix),
// or --tcp[=PORT] (an engine's CAOS port); and with --game NAME the game
// whose objects the shared memory's ways reach.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/usage_error.h"
#include "link/exchange.h"

namespace quorlin::route {

enum class Way { kAutomatic, kWine, kTcp };

struct RouteChoice {
  Way way = Way::kAutomatic;
  std::string wine_prefix;               // with kWine; empty for the default prefix
  std::optional<std::uint16_t> port;     // with kTcp; nothing for the port files
  std::string game{link::kDefaultGame};  // --game NAME: whose objects, on shared memory
  bool game_given = false;               // --game came, so only that game is reached
  std::string word_after_wine{};         // after a bare --wine, a word not taken as its prefix
};

// Whether the word after --wine is its PREFIX rather than the command's
// first word: a path, as people type one (/…, ./…, ../…, ~…). Any other
// prefix is given as --wine=PREFIX.
bool takes_as_prefix(const std::string& word);

// When words[at] is a route option, records it in `choice`, moves `at`
// past a value that came as the next word, and returns true; otherwise
// returns false. Throws base::UsageError for a malformed option, or a
// second way to the game.
bool take_route_option(const std::vector<std::string>& words, std::size_t& at, RouteChoice& choice);

// Where the options' words begin in quorlin-inject's and quorlin's help.
inline constexpr std::size_t kHelpColumn = 19;

// The help's lines for the route options that this system has, as both
// programs show them, and what the programs do without one.
std::string route_options_help();
extern const char* const kWithoutRouteOption;

// The help's lines for --game, the same on every system.
std::string game_option_help();

}  // namespace quorlin::route
