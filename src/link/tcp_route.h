#pragma once

// The game through an engine's CAOS port, as openc2e and the Linux engine
// serve it: one connection to 127.0.0.1 per exchange, the request ended by
// a line "rscr", the reply read until the engine closes the connection.
// The layout is in docs/tcp-protocol.md.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/port_file.h"
#include "link/route.h"
#include "link/tcp_socket.h"

namespace quorlin::link {

inline constexpr std::chrono::milliseconds kConnectLimit{1000};
// Past this, an engine that reads a byte at a time keeps the game still
// for long enough that a person should be told.
inline constexpr std::size_t kSlowRequest = 64 * 1024;
inline constexpr std::size_t kLongestTcpReply = std::size_t{64} << 20;
inline constexpr std::string_view kExceptionPrefix = "### EXCEPTION: ";
// The engine stops reading at these bytes, wherever they stand.
inline constexpr std::string_view kEndOfRequest = "rscr\n";

// The bytes an engine takes for `text`: line ends as line feeds, a first
// line `execute` (the shared memory's request form) left out, and a line
// "rscr" at the end. When the text itself holds the engine's end of a
// request ("rscr" and a line feed), the request stops there, since the
// engine reads no further.
std::string tcp_request(std::string_view text);

// One exchange over `socket`, already connected: sends `request` (from
// tcp_request), reads the reply. `where` names the engine in reasons.
// Throws ExchangeError (kConnection) when the engine closes or resets the
// connection before the exchange is complete.
ExchangeResult exchange_over(TcpSocket& socket, std::string_view request,
                             std::chrono::milliseconds limit, const std::atomic<bool>* cancel,
                             const std::string& where);

class TcpRoute final : public Route {
 public:
  // With a port, that one; without, the first engine that accepts a
  // connection on the port of a port file under `home`, read anew for
  // every exchange.
  explicit TcpRoute(std::optional<std::uint16_t> port, std::string home = home_folder());

  ExchangeResult exchange(std::string_view text, std::chrono::milliseconds limit,
                          const std::atomic<bool>* cancel) override;
  std::string where() const override;
  std::string warning_for(std::string_view text) const override;
  ScriptForm script_form() const override { return ScriptForm::kWithinText; }

 private:
  std::optional<std::uint16_t> port_;
  std::string home_;
};

// What a connection to an engine found, for a route that looks for one.
struct EngineFound {
  TcpSocket socket;
  std::string where;     // the engine, for messages
  std::string why_none;  // with no socket: what was found instead
  bool cancelled = false;
};

// Connects to the first engine that accepts, of the port files' under
// `home`. Throws ExchangeError for a port file that holds no port.
EngineFound find_engine(const std::string& home, const std::atomic<bool>* cancel);

}  // namespace quorlin::link
