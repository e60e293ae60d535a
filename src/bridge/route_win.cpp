/*
 * Gives the direct route, and refuses --wine even with an empty prefix, so that the option is not
 * silently ignored.
 */
#include <stdexcept>

#include "bridge/route.h"

namespace quorlin::bridge {

std::unique_ptr<link::Route> route_to_game(const std::optional<std::string>& wine) {
  if (wine) {
    throw std::runtime_error(
        "--wine is for Quorlin's Linux programs; here, in Windows or in the game's Wine prefix, "
        "this program reaches the game by itself, so leave --wine out");
  }
  return std::make_unique<link::DirectRoute>();
}

}  // namespace quorlin::bridge
