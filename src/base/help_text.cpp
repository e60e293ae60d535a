#include "base/help_text.h"

#include <algorithm>
#include <vector>

#include "base/games.h"

namespace quorlin::base {
namespace {

constexpr std::size_t kWidth = 76;

}  // namespace

std::string help_entry(std::string_view option, std::size_t column, std::string_view text) {
  std::vector<std::string> lines(1);
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    const std::string_view word = text.substr(at, end - at);
    if (!lines.back().empty() && column + lines.back().size() + 1 + word.size() > kWidth) {
      lines.emplace_back();
    }
    lines.back() += (lines.back().empty() ? "" : " ") + std::string(word);
    at = end + 1;
  }
  std::string entry = "  " + std::string(option);
  // An option too wide for its column has its text on the lines below.
  entry += entry.size() < column ? std::string(column - entry.size(), ' ')
                                 : "\n" + std::string(column, ' ');
  for (std::size_t i = 0; i < lines.size(); ++i) {
    entry += (i == 0 ? "" : std::string(column, ' ')) + lines[i] + "\n";
  }
  return entry;
}

std::string games_for_help() {
  std::string list;
  for (std::size_t i = 0; i < kGames.size(); ++i) {
    const Game& game = kGames[i];
    list += (i == 0 ? "" : i + 1 == kGames.size() ? " or " : ", ");
    list += "\"" + std::string(game.objects) + "\"";
    if (game.shown != game.objects) {
      list += " (" + std::string(game.shown) + ")";
    }
  }
  return list;
}

}  // namespace quorlin::base
