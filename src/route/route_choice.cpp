#include "route/route_choice.h"

#include "base/games.h"
#include "base/help_text.h"
#include "link/port_file.h"

namespace quorlin::route {
namespace {

using base::UsageError;

void set_way(RouteChoice& choice, Way way) {
  // kAutomatic doubles as "nothing chosen yet", so a second --tcp throws just as --wine with --tcp
  // does.
  if (choice.way != Way::kAutomatic) {
    throw UsageError("give only one of --wine and --tcp, once");
  }
  choice.way = way;
}

bool take_wine(const std::vector<std::string>& words, std::size_t& at, RouteChoice& choice) {
  const std::string& word = words[at];
  if (word.rfind("--wine=", 0) == 0) {
    if (word.size() == 7) {
      throw UsageError("--wine= needs a Wine prefix after the =");
    }
    set_way(choice, Way::kWine);
    choice.wine_prefix = word.substr(7);
    return true;
  }
  if (word != "--wine") {
    return false;
  }
  set_way(choice, Way::kWine);
  // "--wine ~/games" uses up both words. With "--wine games", `at` stays on --wine and the next
  // word is only remembered, for route_to_game's error message.
  if (at + 1 < words.size() && takes_as_prefix(words[at + 1])) {
    choice.wine_prefix = words[++at];
  } else if (at + 1 < words.size()) {
    choice.word_after_wine = words[at + 1];
  }
  return true;
}

bool take_tcp(const std::string& word, RouteChoice& choice) {
  if (word == "--tcp") {
    set_way(choice, Way::kTcp);
    return true;
  }
  if (word.rfind("--tcp=", 0) != 0) {
    return false;
  }
  const std::optional<std::uint16_t> port = link::parse_port(word.substr(6));
  if (!port) {
    throw UsageError("--tcp=PORT needs a port number from 1 to 65535, not \"" + word.substr(6) +
                     "\"");
  }
  set_way(choice, Way::kTcp);
  choice.port = port;
  return true;
}

bool take_game(const std::vector<std::string>& words, std::size_t& at, RouteChoice& choice) {
  const std::string& word = words[at];
  std::string name;
  if (word.rfind("--game=", 0) == 0) {
    name = word.substr(7);
  } else if (word == "--game") {
    if (at + 1 < words.size()) {
      name = words[++at];
    }
  } else {
    return false;
  }
  // "--game=", and --game as the last word, both arrive here with an empty name.
  if (name.empty()) {
    throw UsageError("--game needs the game's name, such as \"Creatures 3\"");
  }
  if (choice.game_given) {
    throw UsageError("give --game only once");
  }
  choice.game = name;
  choice.game_given = true;
  return true;
}

}  // namespace

bool takes_as_prefix(const std::string& word) {
  return !word.empty() && (word[0] == '/' || word[0] == '~' || word.rfind("./", 0) == 0 ||
                           word.rfind("../", 0) == 0);
}

bool take_route_option(const std::vector<std::string>& words, std::size_t& at,
                       RouteChoice& choice) {
  return take_wine(words, at, choice) || take_tcp(words[at], choice) ||
         take_game(words, at, choice);
}

std::string game_option_help() {
  return base::help_entry("--game NAME", kHelpColumn,
                          "the game whose shared memory to reach, by the name its objects are "
                          "named for: " +
                              base::games_for_help() + "; " +
                              std::string(base::kDefaultGame.shown) + " is the default");
}

}  // namespace quorlin::route
