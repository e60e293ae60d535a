#include "app/options.h"

#include "bridge/route.h"

namespace quorlin::app {

const char* const kUsage =
    "Usage: quorlin [--wine [PREFIX]]\n"
    "\n"
    "Opens Quorlin's window: type a CAOS command in the top pane and press\n"
    "Inject (or Ctrl+Enter) to send it to the running game Creatures\n"
    "Adventures; the game's reply shows in the pane below.\n"
    "\n"
    "Options:\n"
    "  --wine [PREFIX]  on Linux, reach the game running under Wine in PREFIX\n"
    "                   (a path: /..., ./..., ~...; or --wine=PREFIX), else in\n"
    "                   $WINEPREFIX, else in ~/.wine, through quorlin-bridge.exe\n"
    "  -h, --help       show this help\n"
    "  --version        show the version\n";

Options parse_options(const std::vector<std::string>& words) {
  Options options;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (std::optional<std::string> wine = bridge::wine_option<UsageError>(words, i)) {
      if (options.wine) {
        throw UsageError("give --wine only once");
      }
      options.wine = std::move(wine);
    } else if (word == "-h" || word == "--help") {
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
