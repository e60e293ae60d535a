#include "cli/options.h"

#include <charconv>

#include "base/thousands.h"
#include "cli/console.h"
#include "link/exchange.h"

namespace quorlin::cli {

std::string usage() {
  const std::string wait = base::duration_text(link::kWaitLimit);
  return "Usage: quorlin-inject [OPTIONS] [COMMAND...]\n"
         "\n"
         "Sends a CAOS command to the running game Creatures Adventures and prints\n"
         "the game's reply. The command is the words of COMMAND joined by single\n"
         "spaces, or the contents of FILE, or standard input when there is no COMMAND\n"
         "and standard input is not a terminal. Options are read only before the\n"
         "first word of COMMAND, so that 'outv -5' is sent as it is.\n"
         "\n"
         "Options:\n"
         "  -f, --file FILE  send the contents of FILE (- for standard input)\n"
         "  --each           send each line of standard input (or of FILE) as a\n"
         "                   command of its own, through one way to the game, and\n"
         "                   print each reply on a line of its own (its line\n"
         "                   feeds written \\n and backslashes \\\\); see \"Many\n"
         "                   commands\" below\n"
         "  -0               with --each, commands end at a 0 byte instead of a line\n"
         "                   feed, so that one may span lines; replies end the same,\n"
         "                   and are written as they are\n"
         "  --keep-going     with --each, go on after a command that fails\n"
         "  --watch MS       send the command every MS milliseconds and print each\n"
         "                   reply with its time, until Ctrl+C\n"
         "  --cos FILE       send a .cos file (- for standard input): its event\n"
         "                   scripts, then its install script, each as a request of\n"
         "                   its own; see \"A .cos file\" below\n"
         "  --remove         with --cos, send only the file's removal script\n"
         "  --dry-run        with --cos, print the requests that would be sent, one\n"
         "                   for each part, and send nothing\n"
         "  --bytes          send and print the game's bytes as they are, unconverted\n"
         "  --raw            on a terminal, write a reply's control characters as\n"
         "                   they are, not as \\xHH\n" +
         route::route_options_help() +
         "  --               take everything after this as COMMAND\n"
         "  -h, --help       show this help\n"
         "  --version        show the version\n"
         "\n" +
         std::string(route::kWithoutRouteOption) +
         "\n"
         "Text: the game's text is 8-bit, code n being the character U+00nn. The\n"
         "words of COMMAND are characters, and a character above U+00FF is refused\n"
         "with its place; nothing is sent then. FILE and standard input are read as\n"
         "UTF-8 when they are valid UTF-8, and otherwise taken as the game's bytes as\n"
         "they are. The reply is printed as characters (UTF-8), and a line feed is\n"
         "added to a reply that does not end with one. --bytes turns every\n"
         "conversion off, both ways. On a terminal, a reply's control characters\n"
         "other than line feed and tab are shown as \\xHH, so that the terminal\n"
         "obeys none of them; --raw, or a pipe, gets them as they are.\n"
         "\n"
         "A .cos file: the commands at its top level are the install script; each\n"
         "'scrp F G S E' ... 'endm' is an event script; everything after a word\n"
         "'rscr' is the removal script, which --remove sends. The file is read as\n"
         "the game reads CAOS, so a word in a string, a byte string [...] or a\n"
         "comment (* to the end of the line) is never taken for one of these. On\n"
         "shared memory each event script goes as a request \"scrp F G S E\", then\n"
         "the install script as \"execute\"; over TCP each event script goes as it\n"
         "stands with its endm, then the install script, without comments. Each\n"
         "reply that holds anything is printed. A part that fails stops the rest:\n"
         "standard error says FILE:LINE:COLUMN: and the game's message, then the\n"
         "part and the parts sent before it. An error in a command that names a\n"
         "place is told as command:LINE:COLUMN: (-: for standard input).\n"
         "\n"
         "Many commands: with --each, the first command that fails stops the run\n"
         "with its exit status, and standard error names it (its number and first\n"
         "line); with --keep-going the run goes on, a command that fails prints an\n"
         "empty reply, and the exit status is the highest met. Empty commands are\n"
         "skipped. With --watch, a terminal shows each reply in place of the last,\n"
         "and a pipe gets every reply; a slow answer delays the next command, and\n"
         "Ctrl+C ends the watch with exit status 0.\n"
         "\n"
         "Quorlin's programs take turns: while one of them (this one, the window,\n"
         "an editor's) waits for the game, the others wait for their turn, for at\n"
         "most " +
         base::duration_text(link::turn_limit(link::kWaitLimit)) +
         ".\n"
         "\n"
         "When the game is running but does not answer within " +
         wait +
         ", or the\n"
         "wait is interrupted, its answer may still come later. The next command\n"
         "sent within " +
         wait +
         " of that first waits for the late answer, for what\n"
         "remains of those " +
         wait +
         ", discards it and says so on standard error;\n"
         "only then is it sent itself.\n"
         "\n"
         "Exit status:\n"
         "  0    the game answered; its reply is on standard output\n"
         "  1    an error, such as a command too long for the game's block, a\n"
         "       character above U+00FF or a 0 byte inside the command, or a shared\n"
         "       object that cannot be opened; the reason is on standard error\n"
         "  2    wrong usage\n"
         "  3    no answer from the game within " +
         wait +
         ", or no game where it was\n"
         "       looked for (no engine on the TCP port, say), or the game closed\n"
         "       while it had the command\n"
         "  4    the game reported an error in the command (the engine's header says\n"
         "       so; over TCP, a reply that begins with \"### EXCEPTION: \"); its\n"
         "       reply is on standard output\n" +
         std::string(kInterruptedExits) +
         "\n"
         "Examples:\n";
}

namespace {

long watch_interval(const std::string& text) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1 ||
      value > kLongestWatch) {
    throw UsageError("--watch needs the milliseconds between two commands, from 1 to " +
                     base::with_thousands(static_cast<std::size_t>(kLongestWatch)) + ", not \"" +
                     text + "\"");
  }
  return value;
}

}  // namespace

Options parse_options(const std::vector<std::string>& arguments, bool slash_question_is_help) {
  Options options;
  std::vector<std::string> words;
  bool only_words = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    if (only_words || word.empty() || (word[0] != '-' && word != "/?") || word == "-") {
      words.push_back(word);
      only_words = true;  // the command has begun: no options after its first word
    } else if (word == "--") {
      only_words = true;
    } else if (word == "/?" && slash_question_is_help) {
      options.help = true;
    } else if (word == "/?") {
      words.push_back(word);
      only_words = true;
    } else if (word == "--bytes") {
      options.bytes = true;
    } else if (word == "--raw") {
      options.raw = true;
    } else if (route::take_route_option(arguments, i, options.route)) {
    } else if (word == "-f" || word == "--file") {
      if (i + 1 >= arguments.size()) {
        throw UsageError(word + " needs a file name (or - for standard input)");
      }
      if (options.file) {
        throw UsageError("give -f only once");
      }
      options.file = arguments[++i];
    } else if (word == "--cos") {
      if (i + 1 >= arguments.size()) {
        throw UsageError("--cos needs a file name (or - for standard input)");
      }
      if (options.cos) {
        throw UsageError("give --cos only once");
      }
      options.cos = arguments[++i];
    } else if (word == "--each") {
      options.each = true;
    } else if (word == "-0") {
      options.zero = true;
    } else if (word == "--keep-going") {
      options.keep_going = true;
    } else if (word == "--watch") {
      if (i + 1 >= arguments.size()) {
        throw UsageError("--watch needs the milliseconds between two commands");
      }
      options.watch_ms = watch_interval(arguments[++i]);
    } else if (word == "--remove") {
      options.remove = true;
    } else if (word == "--dry-run") {
      options.dry_run = true;
    } else if (word == "-h" || word == "--help") {
      options.help = true;
    } else if (word == "--version") {
      options.version = true;
    } else {
      throw UsageError("unknown option \"" + word +
                       "\" (use -- before a command that starts with -)");
    }
  }
  if ((options.zero || options.keep_going) && !options.each) {
    throw UsageError(std::string(options.zero ? "-0" : "--keep-going") +
                     " goes with --each, many commands");
  }
  if (options.each && (options.cos || options.watch_ms)) {
    throw UsageError(std::string("give either --each or ") +
                     (options.cos ? "--cos FILE" : "--watch MS") + ", not both");
  }
  if (options.each && !words.empty()) {
    throw UsageError(
        "--each reads its commands from standard input or -f FILE, not from the "
        "command line");
  }
  if (options.watch_ms && options.cos) {
    throw UsageError("give either --watch MS or --cos FILE, not both");
  }
  if ((options.remove || options.dry_run) && !options.cos) {
    throw UsageError(std::string(options.remove ? "--remove" : "--dry-run") +
                     " goes with --cos FILE, a .cos file");
  }
  if (options.cos && options.file) {
    throw UsageError("give either -f FILE or --cos FILE, not both");
  }
  if (!words.empty()) {
    if (options.file || options.cos) {
      throw UsageError(std::string("give either a COMMAND or ") +
                       (options.file ? "-f FILE" : "--cos FILE") + ", not both");
    }
    std::string command = words.front();
    for (std::size_t i = 1; i < words.size(); ++i) {
      command += ' ';
      command += words[i];
    }
    options.command = std::move(command);
  }
  return options;
}

}  // namespace quorlin::cli
