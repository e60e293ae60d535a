#pragma once

// The route that a RouteChoice names, made once and handed down.

#include <memory>

#include "route/route.h"
#include "route/route_choice.h"

namespace quorlin::route {

// Throws bridge::BridgeError on Linux when Wine cannot be used, and
// std::runtime_error for a way this system has no use for (--wine on
// Windows, or --tcp without a port there, where engines write no port
// file).
std::unique_ptr<Route> route_to_game(const RouteChoice& choice);

// Whether this system has the way through Wine.
bool has_wine_way();

}  // namespace quorlin::route
