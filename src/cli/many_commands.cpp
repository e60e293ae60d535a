#include "cli/many_commands.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <optional>
#include <thread>

#include "base/quoted.h"
#include "base/text_position.h"
#include "base/thousands.h"
#include "cli/console.h"
#include "cli/cos_messages.h"
#include "cli/error_output.h"
#include "cli/input_bytes.h"
#include "cli/text.h"
#include "link/codec.h"
#include "link/exchange.h"
#include "report/report.h"

namespace quorlin::cli {
namespace {

using std::chrono::milliseconds;

// As for one command: the game's block takes at most this many characters,
// and each takes at most two bytes of UTF-8.
constexpr std::size_t kLongestRecord = 2 * link::max_command_length(link::kBlockSize);

// `bytes` leaves out the end mark. With too_long set it holds only the first kLongestRecord bytes,
// enough to name the command but not to send it.
struct Record {
  std::string bytes;
  bool too_long = false;
  base::TextPosition start;  // where it begins in the input
};

// The next command from `input`, up to `end` or the input's end; nothing
// at the input's end, or when it could not be read (`status` says which:
// InputBytes' kEnd, kFailed or kCancelled). A command is sent as soon as
// its end has come. `at`, the position of the input's next byte, moves
// past each byte read.
std::optional<Record> next_record(InputBytes& input, char end, base::TextPosition& at,
                                  const std::atomic<bool>& cancel, int& status) {
  Record record;
  record.start = at;
  bool any = false;
  for (;;) {
    const int c = input.next(cancel);
    if (c < 0) {
      status = c;
      if (c != InputBytes::kEnd || !any) {
        return std::nullopt;
      }
      return record;
    }
    any = true;
    base::advance(at, static_cast<char>(c));
    if (static_cast<char>(c) == end) {
      return record;
    }
    if (record.bytes.size() < kLongestRecord) {
      record.bytes += static_cast<char>(c);
    } else {
      record.too_long = true;
    }
  }
}

// "command 3 (outv frob)": its number, and its first line quoted short.
std::string named(std::size_t number, const std::string& bytes) {
  std::string first = bytes.substr(0, bytes.find('\n'));
  if (!first.empty() && first.back() == '\r') {
    first.pop_back();
  }
  return "command " + base::with_thousands(number) + " (" + base::quoted_safely(first) + ")";
}

// An empty text is blank too, as find_first_not_of then finds nothing.
bool blank(const std::string& bytes) {
  return bytes.find_first_not_of(" \t\r\n") == std::string::npos;
}

// One command, from `label` at `from`: its reply printed, or why there is
// none told; the status.
int send_one(route::Route& route, const Options& options, const std::string& bytes,
             const std::string& name, std::string_view label, base::TextPosition from,
             std::atomic<bool>& cancel, bool shows_controls) {
  const ReplyEnd end = options.zero ? ReplyEnd::kZeroByte : ReplyEnd::kLineFeed;
  link::ExchangeResult result;
  std::string text;
  try {
    text = options.bytes ? bytes : game_text_of_input(bytes);
    if (const std::string warning = route.warning_for(text); !warning.empty()) {
      tell(name + ": " + warning);
    }
    result = route.exchange(text, link::kWaitLimit, &cancel);
  } catch (const std::exception& error) {
    tell(name + ": " + error.what());
    return kExitError;
  }
  const report::CommandReport report =
      report::command_report(text, result, interrupted_exit_code(), name);
  for (const std::string& notice : report.notices) {
    tell(name + ": " + notice);
  }
  if (result.interrupted()) {
    tell(report.stop);
    return report.exit_status;
  }
  if (!result.answered()) {
    tell(name + ": " + report.stop);
    return report.exit_status;
  }
  const bool binary = options.bytes && !result.binary_reply.empty();
  std::string reply = binary ? result.binary_reply : result.reply;
  if (!options.zero) {
    reply = on_one_line(reply);  // so that replies and commands pair up
  }
  if (shows_controls) {
    reply = controls_shown(reply);
  }
  if (!write_reply(reply, options.bytes, end)) {
    tell(std::string("could not write the reply: ") + std::strerror(errno));
    return kExitError;
  }
  if (result.outcome == link::Outcome::kGameError && result.unknown_result_code == 0) {
    std::fflush(stdout);
    if (report.error) {
      print_error_line(located_error_text(label, *report.error, options.bytes, from));
    }
    tell(name + ": the game reported an error in it; its reply is on standard output");
  }
  return report.exit_status;
}

// Now, as a person reads the time: "14:03:07.250".
std::string time_now() {
  // Seconds and milliseconds come from this one reading; two readings could fall on either side of
  // a full second. A remainder of 7 ms is padded to ".007".
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto ms = std::chrono::duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  char text[32] = {};
  std::strftime(text, sizeof text, "%H:%M:%S", std::localtime(&seconds));
  char with_ms[40] = {};
  std::snprintf(with_ms, sizeof with_ms, "%s.%03d", text, static_cast<int>(ms));
  return with_ms;
}

// Sleeps until `until`, looking at `cancel` often.
void pause_until(std::chrono::steady_clock::time_point until, const std::atomic<bool>& cancel) {
  while (!cancel.load() && std::chrono::steady_clock::now() < until) {
    // Sleeps at most 20 ms at a time, so a cancel is soon seen: 50 ms go as about 20, 20 and 10.
    // min needs its type spelled out, as the two durations may differ in type.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        milliseconds(20), until - std::chrono::steady_clock::now()));
  }
}

}  // namespace

int inject_each(route::Route& route, const Options& options, std::FILE* input,
                const std::string& input_name, std::atomic<bool>& cancel) {
  const char end = options.zero ? '\0' : '\n';
  int worst = kExitAnswered;
  std::size_t number = 0;
  const std::string label =
      options.file && *options.file != "-" ? *options.file : std::string(kStandardInputLabel);
  base::TextPosition at;
  InputBytes bytes(input);
  // Asked once: the terminal does not change in a run.
  const bool shows_controls = !options.raw && stdout_is_terminal();
  while (!cancel.load()) {
    int status = InputBytes::kEnd;
    std::optional<Record> record = next_record(bytes, end, at, cancel, status);
    if (!record) {
      if (status == InputBytes::kCancelled) {
        return interrupted_exit_code();
      }
      if (status == InputBytes::kFailed) {
        tell("could not read " + input_name + ": " + std::strerror(errno));
        return std::max(worst, kExitError);
      }
      return worst;
    }
    ++number;
    if (!options.zero && !record->bytes.empty() && record->bytes.back() == '\r') {
      record->bytes.pop_back();
    }
    if (blank(record->bytes)) {
      continue;
    }
    const std::string name = named(number, record->bytes);
    status = kExitError;
    if (record->too_long) {
      tell(name + " holds more than the game's block can take (" +
           base::with_thousands(link::max_command_length(link::kBlockSize)) +
           " characters); shorten it");
    } else {
      status = send_one(route, options, record->bytes, name, label, record->start, cancel,
                        shows_controls);
    }
    if (status == interrupted_exit_code() && cancel.load()) {
      return status;
    }
    if (status != kExitAnswered && status != kExitGameError) {
      if (!options.keep_going) {
        return status;
      }
      // One reply for each command, so that replies and commands pair up.
      write_reply({}, false, options.zero ? ReplyEnd::kZeroByte : ReplyEnd::kLineFeed);
    } else if (status == kExitGameError && !options.keep_going) {
      return status;
    }
    worst = std::max(worst, status);
  }
  return interrupted_exit_code();
}

int inject_watch(route::Route& route, const Options& options, const std::string& text,
                 std::atomic<bool>& cancel) {
  const milliseconds every(*options.watch_ms);
  const bool in_place = stdout_is_terminal();
  auto next = std::chrono::steady_clock::now();
  while (!cancel.load()) {
    next += every;
    link::ExchangeResult result;
    try {
      result = route.exchange(text, link::kWaitLimit, &cancel);
    } catch (const std::exception& error) {
      tell(error.what());
      return kExitError;
    }
    if (result.interrupted()) {
      break;
    }
    const std::string stamp = time_now();
    std::string shown;
    if (result.answered()) {
      const bool binary = options.bytes && !result.binary_reply.empty();
      const std::string& reply = binary ? result.binary_reply : result.reply;
      const std::string seen = in_place && !options.raw ? controls_shown(reply) : reply;
      shown = options.bytes ? seen : utf8_of_game_text(seen);
    } else {
      shown = "(" + link::no_answer_text(result, link::kWaitLimit) + ")";
    }
    if (in_place) {
      show_in_place(stamp + "  every " + base::duration_text(every) + "\n" + shown +
                    (shown.empty() || shown.back() != '\n' ? "\n" : ""));
    } else {
      const std::string line = stamp + " " + shown;
      if (!write_reply_to(stdout, line, true)) {
        tell(std::string("could not write the reply: ") + std::strerror(errno));
        return kExitError;
      }
    }
    // A slow answer delays the next command; no two are ever under way.
    const auto now = std::chrono::steady_clock::now();
    if (next < now) {
      next = now;
    }
    pause_until(next, cancel);
  }
  return kExitAnswered;
}

}  // namespace quorlin::cli
