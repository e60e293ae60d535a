#pragma once

// The way a Linux program takes without a route option, chosen anew at
// every exchange: our emulation when a game side holds its block (the
// stand-in, say); otherwise an engine whose port file names a port that
// takes a connection; otherwise the emulation again, as a game side may
// yet come. A no-answer says where it looked and which options reach the
// other ways. With a game named, an engine over TCP is sent the command
// only when it runs that game, so that it never reaches another.
//
// The game side's block is looked for once per exchange: what a caller asks
// just before sending (warning_for, script_form) is answered by the look
// that the exchange then takes, and where() by the last look, without a
// look of its own once there is one.

#include <atomic>
#include <optional>
#include <string>

#include "link/port_file.h"
#include "route/route.h"
#include "route/tcp_route.h"

namespace quorlin::route {

class AutomaticRoute final : public Route {
 public:
  explicit AutomaticRoute(link::GameNames names, std::string home = link::home_folder(),
                          std::optional<std::string> game = std::nullopt);

  ExchangeResult exchange(std::string_view text, std::chrono::milliseconds limit,
                          const std::atomic<bool>* cancel) override;
  std::string where() const override;
  std::string warning_for(std::string_view text) const override;
  // The emulation's form when a game side holds its block, as the next
  // exchange goes there; else the TCP form, the only way that can answer.
  ScriptForm script_form() const override;

 private:
  enum Look : int { kNotLooked, kBlockThere, kNoBlock };
  // Whether a game side holds its block, by the last look or a new one;
  // `for_sending`: the next exchange takes this look too.
  bool block_is_there(bool for_sending) const;

  DirectRoute direct_;
  TcpRoute tcp_;
  std::string home_;
  std::optional<std::string> game_;
  mutable std::atomic<int> look_{kNotLooked};
  // The last look was taken just before sending, and no exchange has used it.
  mutable std::atomic<bool> look_is_fresh_{false};
};

}  // namespace quorlin::route
