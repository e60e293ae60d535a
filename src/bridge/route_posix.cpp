/*
 * Picks the direct route or a Wine bridge, whose process starts only with the first exchange.
 */
#include "bridge/route.h"
#include "bridge/wine_bridge.h"

namespace quorlin::bridge {

std::unique_ptr<link::Route> route_to_game(const std::optional<std::string>& wine) {
  if (!wine) {
    return std::make_unique<link::DirectRoute>();
  }
  return std::make_unique<WineBridge>(wine_bridge_command(*wine));
}

}  // namespace quorlin::bridge
