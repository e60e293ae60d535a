// quorlin: the window in which a player sends CAOS to the game.

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/history_file.h"
#include "app/options.h"
#include "app/quorlin_frame.h"
#include "base/version.h"
#include "route/route_to_game.h"
#include "toolkit/last_resort.h"
#include "toolkit/platform.h"

namespace quorlin::app {

// One main window, run until the user closes it.
void main(std::unique_ptr<link::Route> route, const route::RouteChoice& choice) {
  QuorlinFrame frame;
  frame.set_route(std::move(route));
  frame.set_choice(choice);
  if (const std::optional<std::string> history = history_path()) {
    frame.keep_history_in(*history);
  }
  toolkit::start_frame(frame);
}

}  // namespace quorlin::app

int main(int argc, char** argv) {
  using namespace quorlin;
  app::Options options;
  try {
    options = app::parse_options(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const app::UsageError& error) {
    toolkit::tell_user("quorlin", (std::string(error.what()) + "\nTry 'quorlin --help'.").c_str());
    return 2;
  }
  if (options.help || options.version) {
    std::fputs(options.help ? app::usage().c_str() : "quorlin " QUORLIN_VERSION "\n", stdout);
    return 0;
  }
  // Wine that cannot be used is told before any window opens.
  std::unique_ptr<link::Route> route;
  try {
    route = route::route_to_game(options.route);
  } catch (const std::exception& error) {
    toolkit::tell_user("quorlin", error.what());
    return 1;
  }
  // The toolkit gets the words that are not ours.
  std::vector<char*> words{argv[0]};
  for (std::string& word : options.rest) {
    words.push_back(word.data());
  }
  int count = static_cast<int>(words.size());
  words.push_back(nullptr);
  const toolkit::Platform platform(count, words.data());
  app::main(std::move(route), options.route);
  return 0;
}
