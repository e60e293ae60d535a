#pragma once

// The games that Quorlin knows by name: one row each, read by the menus,
// the status line, the help texts, the port files and the stand-in. A new
// game is a new row. A game's objects are named for `objects`
// ("Creatures Village_mem"); any other name may still be given.

#include <array>
#include <string>
#include <string_view>

namespace quorlin::base {

struct Game {
  std::string_view shown;       // as people call it: "Creatures Adventures"
  std::string_view menu_label;  // with its menu key: "Creatures &Adventures"
  std::string_view objects;     // what its objects are named for
  // Where its engine writes its TCP port, under the home; empty for none.
  std::string_view port_file;
};

inline constexpr std::array<Game, 3> kGames = {{
    {"Creatures Adventures", "Creatures &Adventures", "Creatures Village", {}},
    {"Creatures 3", "Creatures &3", "Creatures 3", ".creatures3/port"},
    {"Docking Station", "&Docking Station", "Docking Station", ".dockingstation/port"},
}};

// The game that every program reaches unless told another.
inline constexpr const Game& kDefaultGame = kGames[0];

// Where the series' Linux engine writes its port whatever the game, looked
// at before the games' own.
inline constexpr std::string_view kEnginePortFile = ".creaturesengine/port";

// The row whose objects are named `objects`, or null for a game of no row.
const Game* game_named(std::string_view objects);

// The name people know a game by: its row's, else the name given.
std::string shown_name(std::string_view objects);

}  // namespace quorlin::base
