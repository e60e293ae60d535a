#include "app/options.h"

#include "route/route_choice.h"

namespace quorlin::app {

std::string usage() {
  return "Usage: quorlin [--tcp[=PORT] | --wine [PREFIX]]\n"
         "\n"
         "Opens Quorlin's window: type a CAOS command in the top pane and press\n"
         "Inject (or Ctrl+Enter) to send it to the running game Creatures\n"
         "Adventures; the game's reply shows in the pane below.\n"
         "\n"
         "Options:\n" +
         std::string(route::kRouteOptionsHelp) +
         "  -h, --help       show this help\n"
         "  --version        show the version\n";
}

Options parse_options(const std::vector<std::string>& words) {
  Options options;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (route::take_route_option(words, i, options.route)) {
      continue;
    }
    if (word == "-h" || word == "--help") {
      options.help = true;
    } else if (word == "--version") {
      options.version = true;
    } else {
      options.rest.push_back(word);
    }
  }
  return options;
}

}  // namespace quorlin::app
