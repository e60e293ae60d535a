#pragma once

// The game through an engine's CAOS port, as openc2e and the Linux engine
// serve it: one connection to 127.0.0.1 per exchange, the request ended by
// a line "rscr", the reply read until the engine closes the connection.
// The layout is in docs/tcp-protocol.md.
//
// A connection is never reset and never closed before the engine has
// closed its end, since an engine dies of writing to a closed connection:
// an exchange given up is handed to a keeper (connection_keeper.h) that
// reads the engine's reply to its end. A request given up before all of it
// was sent is ended so that the engine refuses all of it (kRefusedEnd).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "caos/script_form.h"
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
inline constexpr std::string_view kEndOfRequest = caos::kEndOfTcpRequest;
// Sent after a request cut anywhere, these end it so that the engine's
// lexer refuses the whole of it and runs none of it: a string that is
// never closed. The space comes first so that no cut can join them to
// what came before: not "rscr" and a line feed (which would end the
// request as it stands), nor a backslash and a line feed (which would
// close a string that was cut).
inline constexpr std::string_view kRefusedEnd = " \n\"\nrscr\n";
// Where the engine's reading cannot be seen, the answer's limit grows by
// this for each byte of the request: the slowest reading measured.
inline constexpr std::chrono::microseconds kReadingPerByte{120};

// The bytes an engine takes for `text`: line ends as line feeds, a first
// line `execute` (the shared memory's request form) left out, and a line
// "rscr" at the end. When the text itself holds the engine's end of a
// request ("rscr" and a line feed), the request stops there, since the
// engine reads no further.
std::string tcp_request(std::string_view text);

// One exchange over `socket`, already connected: sends `request` (from
// tcp_request), then reads the reply within `limit` of the moment the
// engine has read the whole request. `where` names the engine in reasons.
// Throws ExchangeError (kConnection) when the engine closes the connection
// before the exchange is complete, or when the reply is too long.
ExchangeResult exchange_over(TcpSocket& socket, std::string_view request,
                             std::chrono::milliseconds limit, const std::atomic<bool>* cancel,
                             const std::string& where, const ReadingReport& report = {});

class TcpRoute final : public Route {
 public:
  // With a port, that one; without, the first engine that accepts a
  // connection on the port of a port file under `home`, read anew for
  // every exchange. With a game, only an engine that runs that game (its
  // `outs gnam`) is sent the command.
  explicit TcpRoute(std::optional<std::uint16_t> port, std::string home = home_folder(),
                    std::optional<std::string> game = std::nullopt);

  ExchangeResult exchange(std::string_view text, std::chrono::milliseconds limit,
                          const std::atomic<bool>* cancel) override;
  std::string where() const override;
  std::string warning_for(std::string_view text) const override;
  ScriptForm script_form() const override { return ScriptForm::kWithinText; }

 private:
  std::optional<std::uint16_t> port_;
  std::string home_;
  std::optional<std::string> game_;
};

// What a connection to an engine found, for a route that looks for one.
struct EngineFound {
  TcpSocket socket;
  std::string where;     // the engine, for messages
  std::string why_none;  // with no socket: what was found instead
  std::string warning;   // what a person should know of the engine found
  bool cancelled = false;
  // With no socket: a program was there but was not to be sent the command,
  // as it is another user's or nobody can tell whose.
  bool refused = false;
};

// exchange_over with the engine found, whose warning (when it has one) is
// added to the result's notices.
ExchangeResult exchange_with(EngineFound& found, std::string_view request,
                             std::chrono::milliseconds limit, const std::atomic<bool>* cancel,
                             const ReadingReport& report = {});

// Connects to the engine on `port` (`from`: the port file that named it,
// or empty), only when it is the user's own and, with `game`, runs that
// game.
EngineFound connect_to_engine(std::uint16_t port, const std::string& from,
                              const std::optional<std::string>& game,
                              const std::atomic<bool>* cancel);

// Connects to the first engine that accepts, is the user's and (with
// `game`) runs that game, of the port files' under `home`. Throws
// ExchangeError for a port file that holds no port.
EngineFound find_engine(const std::string& home, const std::optional<std::string>& game,
                        const std::atomic<bool>* cancel);

}  // namespace quorlin::link
