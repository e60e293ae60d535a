#pragma once

// What an exchange or a .cos send came to, put into words once for every
// program that shows it: the notices, what to say when the game did not
// answer or the wait was given up, the game's error at its place, the
// parts taken, and the exit status. The window and quorlin-inject only
// draw it.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/exchange.h"
#include "report/located_error.h"
#include "route/cos_sending.h"

namespace quorlin::report {

// The window's words when Escape or a close ended the wait for an answer.
inline constexpr const char* kCancelled =
    "cancelled: the wait for the game's answer was ended; the game may still run the command";

// The window's words when the game reported an error that its reply does
// not place.
inline constexpr const char* kGameReportedError =
    "the game reported an error in the command; its message is in the reply pane";

// The window's words for an error at its place in the command.
std::string placed_error_text(const LocatedError& spot);

// How an exchange that took `took` ended, for the status line.
std::string outcome_words(const link::ExchangeResult& result, std::chrono::milliseconds took);

// The exit status for how an exchange ended; `interrupted` is the status
// that an interrupt gives (its signal's, on Linux).
int exit_status(const link::ExchangeResult& result, int interrupted);

struct CommandReport {
  int exit_status = 0;
  // What a person should know besides the reply, in order: a late answer's
  // fate, a warning of the route's, a result code that is not known.
  std::vector<std::string> notices;
  // With no answer or an interrupt: what to say of it; else empty.
  std::string stop;
  // With a game error whose reply names a place in the command.
  std::optional<LocatedError> error;
};

// The report of the exchange that sent `sent`; `what` names the command in
// the words of an interrupt ("command 3 (outv 1)"), or is empty.
CommandReport command_report(std::string_view sent, const link::ExchangeResult& result,
                             int interrupted, std::string_view what = {});

// Why a .cos text sends nothing, `subject` naming it ("\"mod.cos\"", "the
// text"), and the status that gives; nothing when it has parts to send.
struct NothingToSend {
  std::string text;
  int exit_status = 0;
};
std::optional<NothingToSend> nothing_to_send(const route::CosParts& parts, bool removal,
                                             const std::string& subject);

// The parts counted, not named: "1,000 event scripts and the install
// script"; one event script by its name.
std::string parts_summary(const std::vector<std::string>& sent);

// "sent before it, and taken by the game: …", or empty when none was.
std::string taken_before(const std::vector<std::string>& sent);

// Where a .cos send stopped, when it did not for a game error: "interrupted
// before …" (or `stopped` another word), or "that was for …" after no
// answer; empty when every part went.
std::string cos_stop(const route::CosSent& sent, std::string_view stopped);

// The status of a .cos send: an answer that could not be passed on is an
// error; else the status of the exchange it stopped at.
int exit_status(const route::CosSent& sent, int interrupted);

// The first letter made a capital, and a full stop added: a line of the
// window's.
std::string as_sentence(std::string text);

}  // namespace quorlin::report
