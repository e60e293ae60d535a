// quorlin-inject: one CAOS command to the game from a terminal, a script or
// an editor, and the game's reply on standard output.

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "base/thousands.h"
#include "base/version.h"
#include "caos/cos_file.h"
#include "cli/console.h"
#include "cli/cos_inject.h"
#include "cli/cos_messages.h"
#include "cli/error_output.h"
#include "cli/many_commands.h"
#include "cli/options.h"
#include "cli/text.h"
#include "link/codec.h"
#include "link/exchange.h"
#include "report/report.h"
#include "route/route_to_game.h"
#include "route/tcp_route.h"

namespace {

using namespace quorlin::cli;

int fail(const std::string& message, int code) {
  tell(message);
  return code;
}

// Passes up through inject to the last handler in main, which prints its text and ends the program
// with kExitError.
class ReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The game's block takes at most 1,048,575 characters, and a character of
// the game's takes at most two bytes of UTF-8: reading stops one byte past
// that, so that endless input (a device, a runaway pipe) costs nothing.
constexpr std::size_t kLongestCommand =
    quorlin::link::max_command_length(quorlin::link::kBlockSize);

// A .cos file goes a part at a time, and each part must fit the block on
// its own: the file as a whole may be far longer.
constexpr std::size_t kLongestCosFile = std::size_t{64} << 20;

// With --bytes a character is one byte, so the limit is 1,048,575 bytes; otherwise it is
// 2,097,150. This bounds the reading and does not count characters: without --bytes, 1,500,000
// ASCII letters pass here although the block cannot take them.
std::size_t most_bytes(bool as_bytes) { return (as_bytes ? 1 : 2) * kLongestCommand; }

// Reads all of `stream`; `cos` for a .cos file, whose parts are sent one
// at a time.
std::string read_all(std::FILE* stream, const std::string& what, bool as_bytes, bool cos = false) {
  const std::size_t most = cos ? kLongestCosFile : most_bytes(as_bytes);
  std::string text;
  char buffer[65536];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, stream);
    text.append(buffer, got);
    if (text.size() > most) {
      throw ReadError(cos ? what + " is longer than the " +
                                quorlin::base::with_thousands(kLongestCosFile) +
                                " bytes that a .cos file may be; split it into several files"
                          : what + " holds more than the game's block can take (" +
                                quorlin::base::with_thousands(kLongestCommand) +
                                " characters); shorten the command");
    }
    if (got < sizeof buffer) {
      if (std::ferror(stream)) {
        throw ReadError("could not read " + what + ": " + std::strerror(errno));
      }
      return text;
    }
  }
}

std::string read_file(const std::string& path, bool as_bytes, bool cos = false) {
  if (path == "-") {
    return read_all(stdin, "standard input", as_bytes, cos);
  }
  std::FILE* file = open_for_reading(path);
  if (file == nullptr) {
    throw ReadError("could not open \"" + path + "\": " + std::strerror(errno));
  }
  try {
    std::string text = read_all(file, "\"" + path + "\"", as_bytes, cos);
    std::fclose(file);
    return text;
  } catch (...) {
    std::fclose(file);
    throw;
  }
}

// The game's text of the command, by the text rule (see --help).
std::string game_text(const Options& options, const std::string& read) {
  return options.bytes ? read : game_text_of_input(read);
}

std::atomic<bool>& interrupt_flag() {
  // Static, so that the flag outlives the function that asked for it; every call returns the same
  // one.
  static std::atomic<bool> cancel{false};
  cancel_on_interrupt(cancel);
  return cancel;
}

// On a terminal, a line that says how far an engine has read a long
// command, written over itself; gone again when the exchange ends.
class ReadingLine {
 public:
  explicit ReadingLine(quorlin::route::Route& route) : route_(route) {
    if (!stderr_is_terminal()) {
      return;
    }
    route_.report_reading_to([this](std::size_t read, std::size_t total) { show(read, total); });
  }
  ReadingLine(const ReadingLine&) = delete;
  ReadingLine& operator=(const ReadingLine&) = delete;
  ~ReadingLine() {
    route_.report_reading_to({});
    if (width_ > 0) {
      std::fprintf(stderr, "\r%*s\r", width_, "");
    }
  }

 private:
  void show(std::size_t read, std::size_t total) {
    const auto now = std::chrono::steady_clock::now();
    if (total <= quorlin::link::kSlowRequest || now - shown_at_ < std::chrono::milliseconds(200)) {
      return;
    }
    shown_at_ = now;
    width_ = std::fprintf(stderr, "\r%sthe engine has read %s of %s bytes (%d%%)", kOwnPrefix,
                          quorlin::base::with_thousands(read).c_str(),
                          quorlin::base::with_thousands(total).c_str(),
                          static_cast<int>(read * 100 / total)) -
             1;
    std::fflush(stderr);
  }

  quorlin::route::Route& route_;
  std::chrono::steady_clock::time_point shown_at_{};
  int width_ = 0;
};

int inject_cos_file(const Options& options, quorlin::route::Route& route) {
  const std::string& path = *options.cos;
  const std::string text = game_text(options, read_file(path, options.bytes, true));
  CosInjection injection;
  injection.file_text = text;
  injection.file_name = path == "-" ? "standard input" : "\"" + path + "\"";
  injection.file_label = path == "-" ? kStandardInputLabel : path;
  injection.removal = options.remove;
  injection.dry_run = options.dry_run;
  injection.bytes = options.bytes;
  injection.show_controls = !options.raw && stdout_is_terminal();
  try {
    return inject_cos(route, injection, &interrupt_flag());
  } catch (const quorlin::caos::CosFileError& error) {
    std::fprintf(
        stderr, "%s\n",
        located(injection.file_label, error.at(), error.detail() + "; nothing was sent").c_str());
    return kExitError;
  }
}

int inject_each_from(const Options& options, quorlin::route::Route& route) {
  if (!options.file || *options.file == "-") {
    return inject_each(route, options, stdin, "standard input", interrupt_flag());
  }
  std::FILE* file = open_for_reading(*options.file);
  if (file == nullptr) {
    throw ReadError("could not open \"" + *options.file + "\": " + std::strerror(errno));
  }
  const int status =
      inject_each(route, options, file, "\"" + *options.file + "\"", interrupt_flag());
  std::fclose(file);
  return status;
}

int inject(const Options& options) {
  // Wine that cannot be used is told before any input is read.
  const std::unique_ptr<quorlin::route::Route> route = quorlin::route::route_to_game(options.route);
  if (options.cos) {
    return inject_cos_file(options, *route);
  }
  if (options.each) {
    return inject_each_from(options, *route);
  }
  std::string text;
  std::string label = kStandardInputLabel;
  if (options.command) {
    label = kCommandLabel;
    // Words that came as characters are converted even with --bytes.
    text =
        options.bytes && kWordsAreBytes ? *options.command : game_text_of_input(*options.command);
  } else if (options.file) {
    text = game_text(options, read_file(*options.file, options.bytes));
    label = *options.file;
  } else if (!stdin_is_terminal()) {
    text = game_text(options, read_all(stdin, "standard input", options.bytes));
  } else {
    return fail(
        "nothing to send: give a COMMAND, -f FILE, or pipe the command in\n"
        "Try 'quorlin-inject --help'.",
        kExitUsage);
  }
  std::atomic<bool>& cancel = interrupt_flag();
  if (const std::string warning = route->warning_for(text); !warning.empty()) {
    fail(warning, 0);
  }
  if (options.watch_ms) {
    return inject_watch(*route, options, text, cancel);
  }
  quorlin::link::ExchangeResult result;
  {
    const ReadingLine reading(*route);
    result = route->exchange(text, quorlin::link::kWaitLimit, &cancel);
  }
  const quorlin::report::CommandReport report =
      quorlin::report::command_report(text, result, interrupted_exit_code());
  for (const std::string& notice : report.notices) {
    tell(notice);
  }
  if (result.interrupted()) {
    tell(report.stop);
    return report.exit_status;
  }
  if (!result.answered()) {
    print_error_line(report.stop);
    return report.exit_status;
  }
  const bool binary = options.bytes && !result.binary_reply.empty();
  const std::string& reply = binary ? result.binary_reply : result.reply;
  if (!write_reply(!options.raw && stdout_is_terminal() ? controls_shown(reply) : reply,
                   options.bytes)) {
    return fail(std::string("could not write the reply: ") + std::strerror(errno), kExitError);
  }
  if (report.error) {
    std::fflush(stdout);
    print_error_line(located_error_text(label, *report.error, options.bytes));
  }
  return report.exit_status;
}

}  // namespace

int main(int argc, char** argv) {
  use_binary_streams();
  Options options;
  try {
    // A separate try, because wrong usage has an exit status of its own and a hint at --help.
    options = parse_options(command_line_words(argc, argv), kSlashQuestionIsHelp);
  } catch (const UsageError& error) {
    return fail(std::string(error.what()) + "\nTry 'quorlin-inject --help'.", kExitUsage);
  }
  // The whole command line has been parsed by now, so a wrong option is reported even beside
  // --help. With both --help and --version, help wins.
  if (options.help) {
    std::fputs(usage().c_str(), stdout);
    std::fputs(kExamples, stdout);
    return kExitAnswered;
  }
  if (options.version) {
    std::puts("quorlin-inject " QUORLIN_VERSION);
    return kExitAnswered;
  }
  // The process boundary: what went wrong is told to the user, not thrown at them.
  try {
    return inject(options);
  } catch (const std::exception& error) {
    return fail(error.what(), kExitError);
  }
}
