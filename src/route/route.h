#pragma once

// Where a program's exchanges with the game go: straight to the game's
// objects through this system's kernel, through a bridge to another
// system's (a Wine prefix's), or over TCP to an engine's CAOS port.
// Whatever the way, an exchange ends in the same outcomes (answered, no
// answer, interrupted, game error) or throws the same errors.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "caos/script_form.h"
#include "link/exchange.h"
#include "link/tcp_exchange.h"

namespace quorlin::route {

using link::ExchangeResult;
using link::ReadingReport;
// How the game at a route's end takes a .cos file's event scripts.
using caos::ScriptForm;

class Route {
 public:
  virtual ~Route() = default;
  // Sends `text` to the game and waits at most `limit` for its reply, then
  // returns the outcome: answered, a game error (the reply is the game's
  // message), no answer (with the reason, when one is known), or
  // interrupted. Setting `*cancel`, from any thread, ends the wait within
  // about 100 ms as interrupted (the flag is looked at every
  // link::kCancelCheck; a bridge then has the rest to end its exchange), by the rules that keep the
  // game safe: a command that the game may still run is remembered, so that its late answer is not
  // taken for the next command's. Throws ExchangeError for a command that cannot be made (too long,
  // a 0 byte, the turn kept by another program, the way broken), kernel::KernelError when this
  // system's objects cannot be used, and through a bridge
  // bridge::BridgeError. One exchange at a time: it may be called from any
  // thread (the window calls it from a worker), but never from two at once.
  virtual ExchangeResult exchange(std::string_view text, std::chrono::milliseconds limit,
                                  const std::atomic<bool>* cancel) = 0;
  // Where the exchanges go, for people: "the Wine prefix /home/pat/.wine".
  virtual std::string where() const = 0;
  // What a person should know before `text` is sent this way (that it
  // will take long, say), or nothing.
  virtual std::string warning_for(std::string_view) const { return {}; }
  // Decided now, for the exchanges that follow.
  virtual ScriptForm script_form() const { return ScriptForm::kOwnRequests; }
  // Who hears of an engine's reading, on the ways where it can be seen.
  void report_reading_to(ReadingReport report) { reading_report_ = std::move(report); }

 protected:
  ReadingReport reading_report_;
};

class DirectRoute final : public Route {
 public:
  explicit DirectRoute(link::GameNames names = link::kGameNames) : names_(std::move(names)) {}
  ExchangeResult exchange(std::string_view text, std::chrono::milliseconds limit,
                          const std::atomic<bool>* cancel) override;
  std::string where() const override;
  const link::GameNames& names() const { return names_; }

 private:
  link::GameNames names_;
};

}  // namespace quorlin::route
