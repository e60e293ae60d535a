#include "route/wine_route.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <system_error>

namespace quorlin::route {

using bridge::cancel_message;
using bridge::ChildProcess;
using bridge::kLongestLimit;
using bridge::Message;
using bridge::MessageParser;
using bridge::ProtocolError;
using bridge::Request;
using bridge::request_message;
using link::kCancelCheck;
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

// A Wine that starts a wineserver and loads its DLLs afresh may take long.
constexpr seconds kStartLimit{30};
// Beyond the bridge's own bounds (its turn, a late answer, its own wait),
// Wine may be slow; past this the bridge is taken for hung.
constexpr seconds kSlack{10};
// An interrupt is honoured within 100 ms: looked for every kCancelCheck,
// and the bridge given the rest to end its exchange before it is killed.
constexpr milliseconds kAfterCancel = milliseconds(100) - link::kCancelCheck;
constexpr seconds kGoodbye{2};

using link::now_ms;

std::string with_last_words(std::string message, const std::string& words) {
  if (!words.empty()) {
    message += "; it said: " + words;
  }
  return message;
}

std::string broke_protocol(const std::string& target, const ProtocolError& error) {
  return "the bridge to " + target + " broke its protocol (" + error.what() +
         "), so it was stopped; the next command starts a new one";
}

}  // namespace

std::string cut_note_name(const std::string& target) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : target) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  char digits[17] = {};
  std::to_chars(digits, digits + 16, hash, 16);
  return std::string("Quorlin cut exchange ") + digits;
}

WineRoute::WineRoute(BridgeCommand command, kernel::Notes& notes)
    : command_(std::move(command)), notes_(notes), note_name_(cut_note_name(command_.where)) {}

WineRoute::~WineRoute() {
  if (!child_) {
    return;
  }
  // Its input's end tells the bridge to finish; it is killed if it does not.
  child_->close_input();
  const auto deadline = Clock::now() + kGoodbye;
  std::string ignored;
  while (child_->wait(deadline, ignored) == ChildProcess::Heard::kOutput) {
    ignored.clear();
  }
}

bool WineRoute::start(const std::atomic<bool>* cancel) {
  parser_ = MessageParser();
  try {
    child_ = std::make_unique<ChildProcess>(command_.argv, command_.environment);
  } catch (const std::system_error& error) {
    throw BridgeError(BridgeTrouble::kStart, "could not start the bridge to " + command_.where +
                                                 " (" + command_.argv.front() +
                                                 "): " + error.code().message());
  }
  const auto deadline = Clock::now() + kStartLimit;
  std::optional<Message> hello;
  try {
    switch (listen(deadline, cancel, hello)) {
      case Listened::kMessage:
        read_hello(*hello);
        return true;
      case Listened::kCancelled:
        child_.reset();  // it had no command yet
        return false;
      case Listened::kEnded:
        broken(BridgeTrouble::kStart,
               with_last_words("Wine could not start the bridge to " + command_.where + " (" +
                                   child_->how_it_ended() + ")",
                               child_->last_words()) +
                   "; check that Wine runs programs in that prefix",
               milliseconds(0));
      case Listened::kTimedOut:
        break;
    }
  } catch (const ProtocolError& error) {
    broken(BridgeTrouble::kStart,
           std::string("the program started as the bridge to ") + command_.where +
               " is not a bridge of this version of Quorlin (" + error.what() +
               "); install quorlin-bridge.exe of the same version",
           milliseconds(0));
  }
  broken(BridgeTrouble::kStart,
         "Wine did not start the bridge to " + command_.where + " within " +
             std::to_string(kStartLimit.count()) +
             " seconds, so it was stopped; check that Wine runs programs in that prefix",
         milliseconds(0));
}

WineRoute::Listened WineRoute::listen(Clock::time_point until, const std::atomic<bool>* cancel,
                                      std::optional<Message>& message) {
  for (;;) {
    if ((message = parser_.next())) {
      return Listened::kMessage;
    }
    if (cancel != nullptr && cancel->load()) {
      return Listened::kCancelled;
    }
    std::string heard;
    const auto step = cancel == nullptr ? until : std::min(until, Clock::now() + kCancelCheck);
    switch (child_->wait(step, heard, parser_.room())) {
      case ChildProcess::Heard::kOutput:
        parser_.feed(heard);
        break;
      case ChildProcess::Heard::kEnded:
        return Listened::kEnded;
      case ChildProcess::Heard::kTimedOut:
        if (Clock::now() >= until) {
          return Listened::kTimedOut;
        }
        break;
    }
  }
}

void WineRoute::broken(BridgeTrouble trouble, const std::string& why, milliseconds limit) {
  child_.reset();
  parser_ = MessageParser();
  // The command may have reached the game, and its answer may still come.
  if (limit.count() > 0) {
    notes_.keep_note(note_name_, std::to_string(now_ms() + limit.count()));
  }
  throw BridgeError(trouble, why);
}

std::optional<Message> WineRoute::next_message(Clock::time_point deadline,
                                               const std::atomic<bool>* cancel,
                                               milliseconds limit) {
  std::optional<Message> message;
  Listened listened = Listened::kTimedOut;
  try {
    listened = listen(deadline, cancel, message);
    if (listened == Listened::kCancelled) {
      // The bridge is asked to end its exchange, and given a little while.
      child_->send(cancel_message());
      listened = listen(std::min(deadline, Clock::now() + kAfterCancel), nullptr, message);
      if (listened == Listened::kTimedOut && Clock::now() < deadline) {
        // It did not end its exchange in time: it is killed, and the answer
        // that may yet come is remembered as for any cut exchange.
        child_.reset();
        parser_ = MessageParser();
        notes_.keep_note(note_name_, std::to_string(now_ms() + limit.count()));
        return std::nullopt;
      }
    }
  } catch (const ProtocolError& error) {
    broken(BridgeTrouble::kLost, broke_protocol(command_.where, error), limit);
  }
  switch (listened) {
    case Listened::kMessage:
      return message;
    case Listened::kEnded:
      broken(BridgeTrouble::kLost,
             with_last_words("the bridge to " + command_.where + " ended during the exchange (" +
                                 child_->how_it_ended() + ")",
                             child_->last_words()) +
                 ", so the game's reply is lost, and the game may still run the command; "
                 "the next command starts a new bridge",
             limit);
    case Listened::kCancelled:
    case Listened::kTimedOut:
      break;
  }
  broken(BridgeTrouble::kLost,
         "the bridge to " + command_.where +
             " gave no answer in the time that an exchange may take, so it was stopped; "
             "the next command starts a new one",
         limit);
}

link::ExchangeResult WineRoute::exchange(std::string_view text, milliseconds limit,
                                         const std::atomic<bool>* cancel) {
  // A bridge that ended since the last exchange is replaced, unseen; so is
  // one that said something unasked, which could be taken for an answer.
  if (child_) {
    std::string heard;
    if (child_->wait(Clock::now(), heard, 1) != ChildProcess::Heard::kTimedOut ||
        parser_.holds_bytes()) {
      child_.reset();
      parser_ = MessageParser();
    }
  }
  if (!child_ && !start(cancel)) {
    return link::interrupted_result();
  }
  Request request{std::string(text), std::clamp(limit, milliseconds(0), kLongestLimit), 0};
  if (const std::optional<std::string> note = notes_.take_note(note_name_)) {
    request.late_until = link::note_time(*note, now_ms(), request.limit).value_or(0);
  }
  const auto deadline = Clock::now() + link::turn_limit(request.limit) + 2 * request.limit + kSlack;
  if (!child_->send(request_message(request))) {
    broken(BridgeTrouble::kLost,
           "the bridge to " + command_.where +
               " ended before it took the command, so the command was not sent; try again",
           milliseconds(request.late_until > 0 ? request.late_until - now_ms() : 0));
  }
  const std::optional<Message> answer = next_message(deadline, cancel, request.limit);
  if (!answer) {
    return link::interrupted_result();
  }
  link::ExchangeResult result;
  try {
    result = read_answer(*answer);
  } catch (const ProtocolError& error) {
    broken(BridgeTrouble::kLost, broke_protocol(command_.where, error), request.limit);
  }
  // A message after the answer is a breach: this bridge serves no more.
  if (parser_.holds_bytes()) {
    child_.reset();
    parser_ = MessageParser();
  }
  return result;
}

}  // namespace quorlin::route
