#pragma once

// One exchange with an engine over a TCP connection, as openc2e and the
// Linux engine serve it: the request ended by a line "rscr", the reply read
// until the engine closes the connection. The layout is in
// docs/tcp-protocol.md.
//
// A connection is never reset and never closed before the engine has
// closed its end, since an engine dies of writing to a closed connection:
// an exchange given up is handed to a keeper (connection_keeper.h) that
// reads the engine's reply to its end. A request given up before all of it
// was sent is ended so that the engine refuses all of it (kRefusedEnd).

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "caos/script_form.h"
#include "link/exchange.h"
#include "link/tcp_socket.h"

namespace quorlin::link {

// Told, while an engine reads a long command, how many of its bytes it has
// read so far and how many there are.
using ReadingReport = std::function<void(std::size_t read, std::size_t total)>;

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

// The text as the engine takes it: line feeds, and no first line `execute`
// (the shared memory's request form), which `lines_dropped` counts.
struct TcpBody {
  std::string text;
  int lines_dropped = 0;
};
TcpBody tcp_body(std::string_view text);

// The bytes an engine takes for `text`: its tcp_body and a line "rscr" at
// the end. When the text itself holds the engine's end of a request
// ("rscr" and a line feed), the request stops there, since the engine
// reads no further.
std::string tcp_request(std::string_view text);
std::string tcp_request(TcpBody body);

// One exchange over `socket`, already connected: sends `request` (from
// tcp_request), then reads the reply within `limit` of the moment the
// engine has read the whole request. `where` names the engine in reasons.
// Throws ExchangeError (kConnection) when the engine closes the connection
// before the exchange is complete, or when the reply is too long.
ExchangeResult exchange_over(TcpSocket& socket, std::string_view request,
                             std::chrono::milliseconds limit, const std::atomic<bool>* cancel,
                             const std::string& where, const ReadingReport& report = {});

}  // namespace quorlin::link
