#include "link/exchange.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "base/process_id.h"
#include "base/text_position.h"
#include "base/thousands.h"
#include "kernel/scoped.h"
#include "link/cancel_check.h"
#include "link/codec.h"
#include "link/engine_header.h"

namespace quorlin::link {
namespace {

using kernel::EventMode;
using kernel::ScopedHandle;
using kernel::ScopedView;
using kernel::WaitOutcome;
using std::chrono::milliseconds;
using Clock = std::chrono::system_clock;

constexpr std::size_t kShownOfALateAnswer = 60;

void refuse_zero_byte(std::string_view text) {
  const std::size_t at = text.find('\0');
  if (at == std::string_view::npos) {
    return;
  }
  const base::TextPosition position = base::position_at(text, at);
  throw CommandHasZeroByte("the command holds a 0 byte at line " +
                           base::with_thousands(static_cast<std::size_t>(position.line)) +
                           ", column " +
                           base::with_thousands(static_cast<std::size_t>(position.column)) +
                           ", where the game would take it to end; remove it");
}

struct Waited {
  WaitOutcome outcome = WaitOutcome::kTimedOut;
  bool interrupted = false;
  bool game_ended = false;
};

// Waits for `event`, looking every kCancelCheck at `cancel` and, when the block's
// header named it, at the game's process.
Waited wait_for(kernel::System system, kernel::Handle event, milliseconds limit,
                const std::atomic<bool>* cancel, std::uint32_t game = 0) {
  kernel::Kernel& kernel = system.kernel;
  if (cancel == nullptr && game == 0) {
    return Waited{kernel.wait(event, limit)};
  }
  // The game sets the result event, and a set stays until it is taken, so
  // nothing is lost between two looks.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::ceil<milliseconds>(deadline - std::chrono::steady_clock::now());
    const WaitOutcome outcome = kernel.wait(event, std::clamp(left, milliseconds(0), kCancelCheck));
    if (outcome != WaitOutcome::kTimedOut) {
      return Waited{outcome};
    }
    if (cancel != nullptr && cancel->load()) {
      return Waited{WaitOutcome::kTimedOut, true};
    }
    if (game != 0 && system.processes.process_has_ended(game)) {
      return Waited{WaitOutcome::kTimedOut, false, true};
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return Waited{};
    }
  }
}

// The game's process, when the block's header names one that is not ours.
std::uint32_t game_process(const std::optional<EngineHeader>& header) {
  return header && header->process_id != base::current_process_id() ? header->process_id : 0;
}

// What the header adds to an answer: the game's verdict, and with a binary
// reply its bytes past the text.
void read_verdict(kernel::View view, ExchangeResult& outcome) {
  const std::optional<EngineHeader> header = read_engine_header(view);
  if (!header) {
    return;
  }
  if (header->result_code == kResultFailed) {
    outcome.outcome = Outcome::kGameError;
    return;
  }
  if (header->result_code != 0) {
    outcome.outcome = Outcome::kGameError;
    outcome.unknown_result_code = header->result_code;
    return;
  }
  const std::size_t room = view.size - std::min(view.size, kHeaderSize);
  const std::size_t size = std::min<std::size_t>(header->reply_size, room);
  // A size that counts the text's final 0 byte is still text.
  if (size > outcome.reply.size() + 1) {
    outcome.binary_reply.assign(reinterpret_cast<const char*>(view.address + kHeaderSize), size);
  }
}

// Our turn, or a null handle when `cancel` was set while waiting for it.
kernel::Handle take_our_turn(kernel::Kernel& kernel, const GameNames& names, milliseconds limit,
                             const std::atomic<bool>* cancel) {
  const auto deadline = std::chrono::steady_clock::now() + turn_limit(limit);
  // The first try has the whole limit, whatever the clock read meanwhile.
  for (milliseconds left = turn_limit(limit);;
       left = std::chrono::ceil<milliseconds>(deadline - std::chrono::steady_clock::now())) {
    const kernel::Handle turn = kernel.take_turn(
        turn_name(names), cancel == nullptr ? std::max(left, milliseconds(0))
                                            : std::clamp(left, milliseconds(0), kCancelCheck));
    if (turn) {
      return turn;
    }
    if (cancel != nullptr && cancel->load()) {
      return kernel::Handle{};
    }
    // Without a flag to look at, the one take above waited the whole limit.
    if (cancel == nullptr || left <= milliseconds(0)) {
      // The turn is the game's own mutex: any tool of the game may hold it.
      throw TurnTaken(
          "another program is still talking to the game: it has held the game's lock \"" +
          turn_name(names) + "\" for " + base::duration_text(turn_limit(limit)) +
          " (another Quorlin program, or another tool of the game); try again when "
          "it has finished");
    }
  }
}

// An operation on an open event failed: says why, at once.
[[noreturn]] void event_failed(kernel::Kernel& kernel, kernel::Handle event, std::string_view name,
                               const char* operation) {
  kernel.check_intact(event, kernel::View{});
  throw kernel::KernelError("could not " + std::string(operation) + " the event \"" +
                            std::string(name) +
                            "\": another program changed its state; end the other programs "
                            "that use it");
}

std::optional<std::int64_t> due_until(kernel::Notes& notes, const GameNames& names,
                                      milliseconds limit) {
  const std::optional<std::string> note = notes.take_note(late_answer_note(names));
  return note ? note_time(*note, now_ms(), limit) : std::nullopt;
}

std::string shown(const std::string& reply) {
  return reply.size() <= kShownOfALateAnswer ? reply : reply.substr(0, kShownOfALateAnswer) + "...";
}

// Gives a late answer its chance to land before our request goes out.
std::string let_late_answer_land(kernel::System system, const GameNames& names, kernel::View view,
                                 kernel::Handle result_event, std::int64_t until,
                                 const std::atomic<bool>* cancel, bool& interrupted) {
  const milliseconds left{until - now_ms()};
  if (left <= milliseconds(0)) {
    return {};
  }
  const Waited waited = wait_for(system, result_event, left, cancel);
  if (waited.interrupted) {
    interrupted = true;
    system.notes.keep_note(late_answer_note(names), std::to_string(until));
    return {};
  }
  if (waited.outcome == WaitOutcome::kSignalled) {
    return "the game's late answer to an earlier command came first and was discarded: \"" +
           shown(read_reply(view)) + "\"";
  }
  return "waited " + base::with_thousands(static_cast<std::size_t>(left.count())) +
         " ms for the game's late answer to an earlier command; none came";
}

}  // namespace

std::int64_t now_ms() {
  return std::chrono::duration_cast<milliseconds>(Clock::now().time_since_epoch()).count();
}

std::optional<std::int64_t> note_time(std::string_view note, std::int64_t now, milliseconds limit) {
  // A game side may end the number with a line, as a text file does.
  if (!note.empty() && note.back() == '\n') {
    note.remove_suffix(1);
    if (!note.empty() && note.back() == '\r') {
      note.remove_suffix(1);
    }
  }
  std::int64_t until = 0;
  const auto [end, error] = std::from_chars(note.data(), note.data() + note.size(), until);
  if (error != std::errc() || end != note.data() + note.size() || until <= now) {
    return std::nullopt;
  }
  return std::min(until, now + std::max<std::int64_t>(limit.count(), 0));
}

ExchangeResult interrupted_result() {
  ExchangeResult result;
  result.outcome = Outcome::kInterrupted;
  return result;
}

ExchangeResult no_answer_result(const std::string& reason) {
  ExchangeResult result;
  result.no_answer_reason = "no answer from the game: " + reason;
  return result;
}

std::string unknown_result_text(const ExchangeResult& result) {
  if (result.unknown_result_code == 0) {
    return {};
  }
  return "the game answered with the result code " + std::to_string(result.unknown_result_code) +
         ", which is neither success (0) nor failure (1), so the command is not known to have "
         "worked; its reply is shown as it stands";
}

std::string no_answer_text(const ExchangeResult& result, std::chrono::milliseconds limit) {
  if (!result.no_answer_reason.empty()) {
    return result.no_answer_reason;
  }
  return "no answer from the game within " + base::duration_text(limit) + "; is it running?";
}

std::chrono::milliseconds turn_limit(std::chrono::milliseconds limit) {
  return 3 * limit + milliseconds(1000);
}

GameNames game_names(std::string_view game) {
  const std::string name(game);
  return GameNames{name + "_mem", name + "_request", name + "_result", name + "_mutex"};
}

std::string turn_name(const GameNames& names) {
  return names.mutex.empty() ? "Quorlin turn for " + names.block : names.mutex;
}

std::string late_answer_note(const GameNames& names) {
  return "Quorlin late answer for " + std::string(names.block);
}

ExchangeResult exchange(kernel::System system, const GameNames& names, std::string_view text,
                        std::chrono::milliseconds limit, const std::atomic<bool>* cancel) {
  kernel::Kernel& kernel = system.kernel;
  refuse_zero_byte(text);
  // The steps are numbered as docs/posix-objects.md numbers a client's.
  // 1. The block, made when missing; "there" when the game held it.
  bool game_was_there = false;
  const ScopedHandle mapping(
      kernel, kernel.create_mapping(std::string(names.block), kBlockSize, &game_was_there));
  // 2. The turn.
  const ScopedHandle turn(kernel, take_our_turn(kernel, names, limit, cancel));
  if (!turn.get()) {
    return interrupted_result();
  }
  const ScopedView view(kernel, kernel.map_view(mapping.get()));
  // 3. The events. Where an event cannot be opened, the exchange stops here (create_event
  // throws), before anything is written: a request sent without a way to
  // hear the answer would still be run by the game, and answered to nobody.
  const ScopedHandle request_event(
      kernel, kernel.create_event(std::string(names.request), EventMode::kAutoReset));
  const ScopedHandle result_event(
      kernel, kernel.create_event(std::string(names.result), EventMode::kAutoReset));
  // 4. Likewise a slot to wait for the answer in is claimed before the request
  // is written, never found missing after the game has it.
  if (!kernel.keep_waiter_slot(result_event.get())) {
    kernel.check_intact(result_event.get(), kernel::View{});
    throw kernel::KernelError("could not wait on the event \"" + names.result +
                              "\": other programs hold every place to wait in it, so the "
                              "command was not sent; end the other programs that use it");
  }
  // 7, refused early: a request that does not fit. A game that keeps the
  // engine's header takes only the engine's forms. The header is read once
  // before the request, and once more for the game's verdict on it.
  const std::optional<EngineHeader> header = read_engine_header(view.get());
  const std::string request = header ? engine_request(text) : std::string(text);
  const std::size_t most = max_command_length(view.get().size);
  if (request.size() > text.size() && request.size() > most && view.get().size > kHeaderSize) {
    throw CommandTooLong("the command is " + base::with_thousands(text.size()) +
                         " characters long, and " + base::with_thousands(request.size()) +
                         " with the line \"execute\" that the game takes first, but the game's "
                         "block takes at most " +
                         base::with_thousands(most) + "; shorten the command");
  }
  check_fits(view.get(), request);

  ExchangeResult outcome;
  bool interrupted = false;
  // 5. A game that has ended would answer nobody.
  const std::uint32_t game = game_process(header);
  if (game != 0 && system.processes.process_has_ended(game)) {
    outcome.no_answer_reason = "no answer from the game: the game that made the block (process " +
                               std::to_string(game) +
                               ") has ended, so the command was not sent; start the game again";
    return outcome;
  }
  // 6. An earlier command's late answer. Without a game before us, none
  // can come.
  const std::optional<std::int64_t> due = due_until(system.notes, names, limit);
  if (due && game_was_there) {
    outcome.late_notice = let_late_answer_land(system, names, view.get(), result_event.get(), *due,
                                               cancel, interrupted);
    kernel.check_intact(mapping.get(), view.get());
    if (interrupted) {
      outcome.outcome = Outcome::kInterrupted;
      return outcome;
    }
  }

  // 7. The request.
  write_request(view.get(), request);
  kernel.check_intact(mapping.get(), view.get());
  // 8. Reset the result, pulse the request.
  if (!kernel.reset_event(result_event.get())) {
    event_failed(kernel, result_event.get(), names.result, "reset");
  }
  if (!kernel.pulse_event(request_event.get())) {
    event_failed(kernel, request_event.get(), names.request, "signal");
  }
  // 9. The wait.
  const Waited waited = wait_for(system, result_event.get(), limit, cancel, game);
  if (waited.outcome == WaitOutcome::kFailed) {
    event_failed(kernel, result_event.get(), names.result, "wait on");
  }
  outcome.outcome = waited.interrupted                          ? Outcome::kInterrupted
                    : waited.outcome == WaitOutcome::kSignalled ? Outcome::kAnswered
                                                                : Outcome::kNoAnswer;
  // 10. The reply.
  outcome.reply = read_reply(view.get());
  if (outcome.outcome == Outcome::kAnswered) {
    read_verdict(view.get(), outcome);
  }
  kernel.check_intact(mapping.get(), view.get());
  if (waited.game_ended) {
    // Nobody is left to answer late.
    outcome.no_answer_reason = "the game closed while it had your command";
    return outcome;
  }
  // 11. A note of the answer still owed. 12, the release, is the scoped
  // handles' on every way out.
  if (!outcome.answered() && game_was_there) {
    system.notes.keep_note(late_answer_note(names), std::to_string(now_ms() + limit.count()));
  }
  return outcome;
}

}  // namespace quorlin::link
