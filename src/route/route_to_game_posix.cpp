#include "bridge/wine_bridge.h"
#include "link/tcp_route.h"
#include "route/automatic_route.h"
#include "route/route_to_game.h"

namespace quorlin::route {

std::unique_ptr<link::Route> route_to_game(const RouteChoice& choice) {
  switch (choice.way) {
    case Way::kWine:
      return std::make_unique<bridge::WineBridge>(bridge::wine_bridge_command(choice.wine_prefix));
    case Way::kTcp:
      return std::make_unique<link::TcpRoute>(choice.port);
    case Way::kAutomatic:
      break;
  }
  return std::make_unique<AutomaticRoute>();
}

}  // namespace quorlin::route
