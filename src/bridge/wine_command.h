#pragma once

// How a Linux program starts quorlin-bridge.exe under `wine` in the game's
// prefix, and what keeps it from doing so.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "link/exchange.h"

namespace quorlin::bridge {

// What kept a command from crossing the bridge, for callers that act on it;
// the message says it to the user.
enum class BridgeTrouble {
  kNoWine,           // Wine is not installed
  kNoPrefix,         // the prefix, or the home it is in, is not there
  kNotAPrefix,       // the folder is not a prefix that Wine made
  kNoBridgeProgram,  // quorlin-bridge.exe is not installed
  kStart,            // the bridge did not start, or is not ours
  kLost,             // the bridge ended, hung or broke its protocol in an exchange
};

// Wine or the bridge cannot be used; the message says why and what to do.
class BridgeError : public std::runtime_error {
 public:
  BridgeError(BridgeTrouble trouble, const std::string& message)
      : std::runtime_error(message), trouble_(trouble) {}
  BridgeTrouble trouble() const { return trouble_; }

 private:
  BridgeTrouble trouble_;
};

struct BridgeCommand {
  std::vector<std::string> argv;
  std::vector<std::string> environment;  // NAME=VALUE, added to ours
  std::string where;                     // where it reaches, for messages
};

// The bridge under Wine in `prefix`, or when it is empty in $WINEPREFIX,
// then ~/.wine. Throws BridgeError when Wine is not installed, the prefix
// is not a Wine prefix, or quorlin-bridge.exe is not where it is installed.
// The bridge reaches the objects of `game` (link::game_names).
BridgeCommand wine_bridge_command(const std::string& prefix,
                                  std::string_view game = link::kDefaultGame);

// Whether `folder` is a prefix that Wine made: it has system.reg, or, until
// the first wineserver in it has saved the registry, dosdevices.
bool is_wine_prefix(const std::string& folder);

}  // namespace quorlin::bridge
