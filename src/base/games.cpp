#include "base/games.h"

namespace quorlin::base {

const Game* game_named(std::string_view objects) {
  for (const Game& game : kGames) {
    if (game.objects == objects) {
      return &game;
    }
  }
  return nullptr;
}

std::string shown_name(std::string_view objects) {
  const Game* game = game_named(objects);
  return std::string(game != nullptr ? game->shown : objects);
}

}  // namespace quorlin::base
