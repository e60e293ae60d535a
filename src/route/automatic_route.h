#pragma once

// The way a Linux program takes without a route option, chosen anew at
// every exchange: our emulation when a game side holds its block (the
// stand-in, say); otherwise an engine whose port file names a port that
// takes a connection; otherwise the emulation again, as a game side may
// yet come. A no-answer says where it looked and which options reach the
// other ways. With a game named, an engine over TCP is sent the command
// only when it runs that game, so that it never reaches another.

#include <optional>
#include <string>

#include "link/port_file.h"
#include "link/route.h"

namespace quorlin::route {

class AutomaticRoute final : public link::Route {
 public:
  explicit AutomaticRoute(link::GameNames names, std::string home = link::home_folder(),
                          std::optional<std::string> game = std::nullopt);

  link::ExchangeResult exchange(std::string_view text, std::chrono::milliseconds limit,
                                const std::atomic<bool>* cancel) override;
  std::string where() const override;
  std::string warning_for(std::string_view text) const override;
  // The emulation's form when a game side holds its block, as the next
  // exchange goes there; else the TCP form, the only way that can answer.
  link::ScriptForm script_form() const override;

 private:
  link::DirectRoute direct_;
  std::string home_;
  std::optional<std::string> game_;
};

}  // namespace quorlin::route
