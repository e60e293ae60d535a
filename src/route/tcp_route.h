#pragma once

// The game through an engine's CAOS port, as openc2e and the Linux engine
// serve it: one connection to 127.0.0.1 per exchange (link/tcp_exchange.h),
// to the port given or to the first engine of the user's whose port file
// names a port that takes a connection.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "link/port_file.h"
#include "link/tcp_exchange.h"
#include "link/tcp_socket.h"
#include "route/route.h"

namespace quorlin::route {

inline constexpr std::chrono::milliseconds kConnectLimit{1000};

// What a connection to an engine found, for a route that looks for one.
struct EngineFound {
  link::TcpSocket socket;
  std::string where;     // the engine, for messages
  std::string why_none;  // with no socket: what was found instead
  std::string warning;   // what a person should know of the engine found
  bool cancelled = false;
  // With no socket: a program was there but was not to be sent the command,
  // as it is another user's or nobody can tell whose.
  bool refused = false;
};

// Connects to the engine on `port` (`from`: the port file that named it,
// or empty), only when it is the user's own and, with `game`, runs that
// game.
EngineFound connect_to_engine(std::uint16_t port, const std::string& from,
                              const std::optional<std::string>& game,
                              const std::atomic<bool>* cancel);

// Connects to the first engine that accepts, is the user's and (with
// `game`) runs that game, of the port files' under `home`. Throws
// link::ExchangeError for a port file that holds no port.
EngineFound find_engine(const std::string& home, const std::optional<std::string>& game,
                        const std::atomic<bool>* cancel);

class TcpRoute final : public Route {
 public:
  // With a port, that one; without, the first engine that accepts a
  // connection on the port of a port file under `home`, read anew for
  // every exchange. With a game, only an engine that runs that game (its
  // `outs gnam`) is sent the command.
  explicit TcpRoute(std::optional<std::uint16_t> port, std::string home = link::home_folder(),
                    std::optional<std::string> game = std::nullopt);

  ExchangeResult exchange(std::string_view text, std::chrono::milliseconds limit,
                          const std::atomic<bool>* cancel) override;
  // The engine that the next exchange goes to, connected when there is one.
  EngineFound find(const std::atomic<bool>* cancel) const;
  // The exchange with the engine `found` (as find gave it): interrupted
  // when the search was cancelled, no answer when it found none, else
  // `text` sent to it, the engine's warning added to the result's notices.
  ExchangeResult exchange_with(EngineFound& found, std::string_view text,
                               std::chrono::milliseconds limit, const std::atomic<bool>* cancel);
  std::string where() const override;
  std::string warning_for(std::string_view text) const override;
  ScriptForm script_form() const override { return ScriptForm::kWithinText; }

 private:
  std::optional<std::uint16_t> port_;
  std::string home_;
  std::optional<std::string> game_;
};

}  // namespace quorlin::route
