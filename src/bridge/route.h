#pragma once

// How our programs choose their way to the game: straight to this system's
// objects, or with --wine [PREFIX] through a bridge into a Wine prefix,
// which only the Linux programs can take.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/route.h"

namespace quorlin::bridge {

// Whether the word after --wine is its PREFIX rather than the command's
// first word: a path, as people type one (/…, ./…, ../…, ~…). Any other
// prefix is given as --wine=PREFIX.
bool takes_as_prefix(const std::string& word);

// When words[at] is --wine or --wine=PREFIX: the prefix (empty for the
// default one), with `at` moved past a PREFIX word; otherwise nothing.
// Throws UsageError, the caller's own, for --wine= without a prefix.
template <typename UsageError>
std::optional<std::string> wine_option(const std::vector<std::string>& words, std::size_t& at) {
  const std::string& word = words[at];
  if (word.rfind("--wine=", 0) == 0) {
    if (word.size() == 7) {
      throw UsageError("--wine= needs a Wine prefix after the =");
    }
    return word.substr(7);
  }
  if (word != "--wine") {
    return std::nullopt;
  }
  if (at + 1 < words.size() && takes_as_prefix(words[at + 1])) {
    return words[++at];
  }
  return std::string();
}

// The way to the game: `wine` holds the prefix that --wine named (empty
// for the default one), or nothing without --wine. Throws BridgeError
// (bridge/wine_bridge.h) on Linux when Wine cannot be used, and
// std::runtime_error on Windows, where --wine has no use.
std::unique_ptr<link::Route> route_to_game(const std::optional<std::string>& wine);

}  // namespace quorlin::bridge
