#include "app/options.h"

#include <array>
#include <optional>
#include <string_view>

#include "route/route_choice.h"

namespace quorlin::app {

namespace {

// Qt's own options that a player may need, each with its value.
constexpr std::array<std::string_view, 3> kToolkitOptions{"-platform", "-display", "-style"};

// How many words the toolkit's option at words[at] takes, if it is one.
std::optional<std::size_t> toolkit_option(const std::vector<std::string>& words, std::size_t at) {
  for (const std::string_view option : kToolkitOptions) {
    const std::string& word = words[at];
    // "-style=fusion" is one word. The character after the name must be "=", so "-styles" does not
    // pass for "-style".
    if (word.size() > option.size() && word.rfind(option, 0) == 0 && word[option.size()] == '=') {
      return 1;
    }
    if (word == option) {
      if (at + 1 >= words.size()) {
        throw UsageError(word + " needs a value");
      }
      // The next word is the value whatever it looks like, even when it begins with "-".
      return 2;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string usage() {
  return "Usage: quorlin [--tcp[=PORT] | --wine [PREFIX]] [FILE]\n"
         "\n"
         "Opens Quorlin's window: type a CAOS command in the top pane and press\n"
         "Inject (or Ctrl+Enter) to send it to the running game Creatures\n"
         "Adventures; the game's reply shows in the pane below. Run > Install\n"
         ".cos (Ctrl+Shift+Enter) sends the pane's text as a .cos file. FILE\n"
         "(a .cos file, say) opens in the top pane; File > Save keeps it there.\n"
         "\n"
         "Options:\n" +
         route::route_options_help() +
         "  -platform NAME, -display DISPLAY, -style STYLE\n"
         "                   the Qt toolkit's own options, on Linux\n"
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
    if (const std::optional<std::size_t> taken = toolkit_option(words, i)) {
      options.rest.insert(options.rest.end(), words.begin() + static_cast<long>(i),
                          words.begin() + static_cast<long>(i + *taken));
      // The loop's own ++i passes one of the words taken, so i moves by one less here: by 1 for
      // "-style fusion", by 0 for "-style=fusion".
      i += *taken - 1;
    } else if (word == "-h" || word == "--help") {
      options.help = true;
    } else if (word == "--version") {
      options.version = true;
    } else if (word == "--" && i + 1 < words.size() && !options.file) {
      // Covers the one word after "--"; those that follow are sorted as before.
      options.file = words[++i];  // a file whose name begins with "-"
    } else if (!word.empty() && word[0] == '-') {
      throw UsageError("unknown option \"" + word + "\"");
    } else if (options.file) {
      throw UsageError("the window opens one file, not both \"" + *options.file + "\" and \"" +
                       word + "\"");
    } else {
      options.file = word;
    }
  }
  return options;
}

}  // namespace quorlin::app
