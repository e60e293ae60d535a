#include <stdexcept>

#include "base/help_text.h"
#include "route/route_to_game.h"
#include "route/tcp_route.h"

namespace quorlin::route {

std::string route_options_help() {
  return base::help_entry("--tcp=PORT", kHelpColumn,
                          "reach openc2e over TCP on this machine, on PORT") +
         game_option_help();
}

const char* const kWithoutRouteOption =
    "Without --tcp, the command goes to the game's shared memory on this\n"
    "system.\n";

std::unique_ptr<Route> route_to_game(const RouteChoice& choice) {
  switch (choice.way) {
    case Way::kWine:
      throw std::runtime_error(
          "--wine is for Quorlin's Linux programs; here, in Windows or in the game's Wine prefix, "
          "this program reaches the game by itself, so leave --wine out");
    case Way::kTcp:
      if (!choice.port) {
        throw std::runtime_error(
            "--tcp needs the port here, as --tcp=PORT: on Windows the engines write no port file");
      }
      return std::make_unique<TcpRoute>(
          choice.port, link::home_folder(),
          choice.game_given ? std::optional<std::string>(choice.game) : std::nullopt);
    case Way::kAutomatic:
      break;
  }
  return std::make_unique<DirectRoute>(link::game_names(choice.game));
}

bool has_wine_way() { return false; }

}  // namespace quorlin::route
