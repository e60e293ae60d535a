#include "link/tcp_exchange.h"

#include "base/line_ends.h"
#include "base/thousands.h"
#include "caos/request_line.h"
#include "link/connection_keeper.h"
#include "link/send_guard.h"
#include "link/socket_queues.h"

namespace quorlin::link {
namespace {

using std::chrono::milliseconds;
using Status = TcpSocket::Status;

}  // namespace

TcpBody tcp_body(std::string_view text) {
  TcpBody body{base::with_line_feeds(text)};
  const caos::RequestLine first = caos::request_line(body.text);
  if (first.kind == caos::RequestLine::kExecute) {
    body.text.erase(0, first.body);
    body.lines_dropped = 1;
  }
  return body;
}

std::string tcp_request(TcpBody body) {
  std::string request = std::move(body.text);
  const std::size_t own_end = request.find(kEndOfRequest);
  if (own_end != std::string::npos) {
    request.resize(own_end + kEndOfRequest.size());
    return request;
  }
  request += '\n';
  request += kEndOfRequest;
  return request;
}

std::string tcp_request(std::string_view text) { return tcp_request(tcp_body(text)); }

ExchangeResult exchange_over(TcpSocket& socket, std::string_view request, milliseconds limit,
                             const std::atomic<bool>* cancel, const std::string& where,
                             const ReadingReport& report) {
  // Whatever ends this program mid-send, the engine must not run the part
  // it has: a request that the system cannot take in one call is guarded
  // from before its first byte.
  SendGuard guard;
  if (request.size() > kMostUnread && !guard.start(socket.native(), kRefusedEnd)) {
    throw ExchangeError(ErrorKind::kConnection,
                        "could not start a process to guard the command (" + net::last_reason() +
                            "), so none of it was sent; close some programs and try again");
  }
  std::size_t taken = 0;
  const Status sent = socket.send_paced(
      request, taken, limit, cancel,
      [&](std::size_t read) {
        if (report) {
          report(read, request.size());
        }
      },
      // A short request that the system took only in part: its first part
      // is out, so a guard that cannot be made is no reason to stop now.
      [&] {
        if (!guard.active()) {
          guard.start(socket.native(), kRefusedEnd);
        }
      });
  if (sent == Status::kCancelled || sent == Status::kTimedOut) {
    const bool whole = taken == request.size();
    keep_until_engine_closes(socket.release(), whole ? std::string() : std::string(kRefusedEnd));
    if (sent == Status::kCancelled) {
      ExchangeResult result = interrupted_result();
      if (whole) {
        result.no_answer_reason = where + " had the whole command, so it may yet run";
      }
      return result;
    }
    return no_answer_result(where + " read none of the command for " + base::duration_text(limit) +
                            (whole ? ", though it had all of it; it may yet run"
                                   : ", so the rest was not sent, and none of it runs") +
                            "; the game may be stopped or busy");
  }
  if (sent != Status::kDone) {
    throw ExchangeError(ErrorKind::kConnection,
                        where + " closed the connection before it had the whole command (" +
                            socket.reason() + "), so none of it runs; try again");
  }
  // Where the engine's reading is not seen, it may still be reading.
  const auto reading = socket.sees_peer_reading()
                           ? milliseconds(0)
                           : std::chrono::ceil<milliseconds>(kReadingPerByte * request.size());
  ExchangeResult result;
  const Status got = socket.receive_all(result.reply, kLongestTcpReply,
                                        std::chrono::steady_clock::now() + limit + reading, cancel);
  switch (got) {
    case Status::kDone:
      result.outcome =
          result.reply.rfind(kExceptionPrefix, 0) == 0 ? Outcome::kGameError : Outcome::kAnswered;
      return result;
    case Status::kCancelled: {
      keep_until_engine_closes(socket.release(), {});
      ExchangeResult given_up = interrupted_result();
      given_up.no_answer_reason = where + " had the whole command, so it may yet run";
      return given_up;
    }
    case Status::kTimedOut:
      keep_until_engine_closes(socket.release(), {});
      return no_answer_result(where + " took the command but gave no answer within " +
                              base::duration_text(limit) + "; a long script may still be running");
    case Status::kTooLong:
      keep_until_engine_closes(socket.release(), {});
      throw ExchangeError(ErrorKind::kConnection,
                          "the reply of " + where + " is longer than " +
                              base::with_thousands(kLongestTcpReply) +
                              " bytes, so it was not read; print less at a time");
    default:
      throw ExchangeError(ErrorKind::kConnection,
                          where + " broke the connection before its reply was complete (" +
                              socket.reason() + "); the command may have run");
  }
}

}  // namespace quorlin::link
