#include "base/help_text.h"
#include "route/automatic_route.h"
#include "route/route_to_game.h"
#include "route/tcp_route.h"
#include "route/wine_route.h"

namespace quorlin::route {

std::string route_options_help() {
  std::string files;
  for (const std::string& path : link::port_file_paths("~")) {
    files += (files.empty() ? "" : ", ") + path;
  }
  return base::help_entry("--tcp[=PORT]", kHelpColumn,
                          "reach openc2e or the Linux engine over TCP on this machine, on PORT or "
                          "else on the port in the engine's port file (" +
                              files + ")") +
         base::help_entry("--wine [PREFIX]", kHelpColumn,
                          "on Linux, reach the game running under Wine in PREFIX (a path: /..., "
                          "./..., ~...; or --wine=PREFIX), else in $WINEPREFIX, else in ~/.wine, "
                          "through quorlin-bridge.exe") +
         game_option_help();
}

const char* const kWithoutRouteOption =
    "Without --tcp or --wine, the command goes to Quorlin's emulation of the\n"
    "game's objects when a game side (quorlin-standin) holds them, else to an\n"
    "engine whose port file names a port that takes a connection, else to the\n"
    "emulation again.\n";

namespace {

// The game that an engine over TCP must run to be sent the command.
std::optional<std::string> game_asked(const RouteChoice& choice) {
  // choice.game holds the default name even when --game was not given, so game_given has to
  // decide; otherwise an engine would be held to a game nobody asked for.
  return choice.game_given ? std::optional<std::string>(choice.game) : std::nullopt;
}

}  // namespace

std::unique_ptr<Route> route_to_game(const RouteChoice& choice) {
  switch (choice.way) {
    case Way::kWine:
      try {
        return std::make_unique<route::WineRoute>(
            bridge::wine_bridge_command(choice.wine_prefix, choice.game));
      } catch (const bridge::BridgeError& error) {
        // The default prefix was looked at because a prefix named without
        // a path was taken for the command's first word.
        const bool about_the_prefix = error.trouble() == bridge::BridgeTrouble::kNoPrefix ||
                                      error.trouble() == bridge::BridgeTrouble::kNotAPrefix;
        if (!choice.wine_prefix.empty() || choice.word_after_wine.empty() || !about_the_prefix) {
          throw;
        }
        throw bridge::BridgeError(
            error.trouble(),
            std::string(error.what()) + " (the word after --wine, \"" + choice.word_after_wine +
                "\", was taken for the command, as it is not a path; for a "
                "prefix of that name write --wine=" +
                choice.word_after_wine + " or --wine ./" + choice.word_after_wine + ")");
      }
    case Way::kTcp:
      return std::make_unique<TcpRoute>(choice.port, link::home_folder(), game_asked(choice));
    case Way::kAutomatic:
      break;
  }
  return std::make_unique<AutomaticRoute>(link::game_names(choice.game), link::home_folder(),
                                          game_asked(choice));
}

bool has_wine_way() { return true; }

}  // namespace quorlin::route
