#include "standin/options.h"

#include <charconv>
#include <string_view>

#include "base/help_text.h"
#include "base/usage_error.h"
#include "standin/caos_commands.h"

namespace quorlin::standin {

namespace {

constexpr std::string_view kUsageStart =
    "Usage: quorlin-standin [OPTIONS]\n"
    "\n"
    "Plays the game's side for Quorlin: makes the block \"Creatures Village_mem\"\n"
    "and the events \"Creatures Village_request\" and \"Creatures Village_result\",\n"
    "and answers each request with what this small part of CAOS makes of it:\n"
    "\n";
constexpr std::string_view kUsageRest =
    "\n"
    "Stop it with Ctrl+C.\n"
    "\n"
    "It takes the engine's two request forms: \"execute\" and a line feed, then\n"
    "CAOS to run; and \"scrp F G S E\" and a line feed, then an event script's\n"
    "body without endm, which it checks and keeps, answering with nothing. A\n"
    "request in neither form it runs as CAOS, as the engine would not: that is\n"
    "the stand-in's own liberty. The block begins with the engine's header:\n"
    "\"c2e@\", its process id, the last request's result code (0, or 1 for an\n"
    "error), the size of its reply, and the size of the data area.\n"
    "\n"
    "Options:\n"
    "  --block-size N     make the block N bytes instead of 1048600 (at least 25)\n"
    "  --manual-reset     make the events manual-reset\n"
    "  --delay MS         answer MS milliseconds late\n"
    "  --silent           read each request but never answer\n"
    "  --echo             answer with the request itself\n"
    "  --no-terminator    fill the data area to its end, with no 0 byte, and\n"
    "                     give its whole size as the reply's in the header\n"
    "  --reply-size N     answer with N bytes of a pattern\n"
    "  --once             serve one request, then exit\n"
    "  --ready-file PATH  create PATH once a thread waits for requests\n";
constexpr std::string_view kUsageEnd =
    "  --help             show this help\n"
    "  --version          show the version\n";
constexpr std::size_t kHelpColumn = 21;

std::size_t count(const std::string& option, const std::string& text) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Comparing `end` refuses trailing characters: "12x" parses as 12 but stops at the x. A sign, a
  // leading space or a number too large for size_t is refused too.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    throw base::UsageError(option + " needs a whole number, not \"" + text + "\"");
  }
  return value;
}

}  // namespace

Options parse_options(const std::vector<std::string>& arguments) {
  Options options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    // Moves `i` on to the value, so the loop does not read it as an option; call it once per
    // option. The value is taken whatever it looks like: "--ready-file --once" names a file
    // "--once". `option` still refers to the option itself afterwards.
    const auto argument = [&]() -> const std::string& {
      if (i + 1 >= arguments.size()) {
        throw base::UsageError(option + " needs a value");
      }
      return arguments[++i];
    };
    if (option == "--block-size") {
      options.block_size = count(option, argument());
      // Server narrows the size to 32 bits for the mapping, so a larger one would wrap: 4294967321
      // would become 25.
      if (options.block_size < 25 || options.block_size > 0xFFFF'FFFFu) {
        throw base::UsageError("--block-size must be from 25 to 4294967295 bytes");
      }
    } else if (option == "--manual-reset") {
      options.manual_reset = true;
    } else if (option == "--delay") {
      options.delay = std::chrono::milliseconds(count(option, argument()));
    } else if (option == "--silent") {
      options.silent = true;
    } else if (option == "--echo") {
      options.echo = true;
    } else if (option == "--no-terminator") {
      options.no_terminator = true;
    } else if (option == "--reply-size") {
      // Zero is a real choice here, an empty reply, which is why the field is an optional. The
      // upper limit is left to Server, since it depends on the block's actual size.
      options.reply_size = count(option, argument());
    } else if (option == "--once") {
      options.once = true;
    } else if (option == "--ready-file") {
      // An empty path counts as no ready file, as serve tests for that.
      options.ready_file = argument();
    } else if (option == "--game") {
      options.game = argument();
      if (options.game.empty()) {
        throw base::UsageError("--game needs the game's name, such as \"Creatures 3\"");
      }
    } else if (option == "--help" || option == "-h") {
      options.help = true;
    } else if (option == "--version") {
      options.version = true;
    } else {
      throw base::UsageError("unknown option \"" + option + "\"");
    }
  }
  // Each of these decides what Server::answer does with a request, so two together would leave the
  // choice to the order of its tests. An option given twice counts once, and "--reply-size 0"
  // counts as given: with --echo it makes 2 and is refused.
  const int replies = (options.echo ? 1 : 0) + (options.no_terminator ? 1 : 0) +
                      (options.reply_size ? 1 : 0) + (options.silent ? 1 : 0);
  if (replies > 1) {
    throw base::UsageError("--silent, --echo, --no-terminator and --reply-size exclude each other");
  }
  return options;
}

std::string usage() {
  return std::string(kUsageStart) + caos_words_text() + std::string(kUsageRest) +
         base::help_entry("--game NAME", kHelpColumn,
                          "name the objects for the game NAME, such as " + base::games_for_help() +
                              ", the first being the default") +
         std::string(kUsageEnd);
}

}  // namespace quorlin::standin
