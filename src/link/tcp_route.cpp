#include "link/tcp_route.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>

#include "base/line_ends.h"
#include "base/quoted.h"
#include "base/text_position.h"
#include "caos/lexer.h"
#include "link/connection_keeper.h"
#include "link/send_guard.h"
#include "link/socket_queues.h"
#include "link/thousands.h"

namespace quorlin::link {
namespace {

using std::chrono::milliseconds;
using Status = TcpSocket::Status;

std::string port_text(std::uint16_t port) { return "port " + std::to_string(port); }

ExchangeResult no_answer(std::string reason) {
  ExchangeResult result;
  result.outcome = Outcome::kNoAnswer;
  result.no_answer_reason = "no answer from the game: " + reason;
  return result;
}

ExchangeResult interrupted() {
  ExchangeResult result;
  result.outcome = Outcome::kInterrupted;
  return result;
}

// Trailing blanks are allowed, but not leading ones or another case: "execute " matches, "Execute"
// does not.
bool is_execute_line(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
    line.remove_suffix(1);
  }
  return line == "execute";
}

// What a connection attempt to `port` found, as a reason for no answer.
std::string not_connected(Status status, const TcpSocket& socket, std::uint16_t port,
                          const std::string& from) {
  // `from` is the port file's path, or empty when the port was given directly. The advice differs:
  // a refused port that came from a file points to an engine that has ended.
  const std::string source = from.empty() ? "" : ", the port in " + from;
  switch (status) {
    case Status::kRefused:
      return from.empty() ? "nothing answers on " + port_text(port) +
                                " of this machine; start the game (openc2e or the Linux "
                                "engine), or give the port that it serves on"
                          : "nothing answers on " + port_text(port) + source +
                                ": the engine that wrote it has ended; start the game again";
    case Status::kTimedOut:
      return port_text(port) + source + " took no connection within " +
             duration_text(kConnectLimit) +
             "; the program there is not an engine, or it is stopped";
    default:
      return "could not connect to " + port_text(port) + source + ": " + socket.reason();
  }
}

// Whether an engine on `port` may be sent a command: its socket must be
// the user's own, since a port file may outlive its engine and its port
// then passes to anyone. Where the system cannot tell, a port from a port
// file is refused, and a port that the user gave is used with a warning.
struct OwnerCheck {
  std::string refusal;
  std::string warning;
};

OwnerCheck check_owner(const TcpSocket& socket, std::uint16_t port, const std::string& from) {
  const std::optional<std::uint32_t> user = net::current_user();
  if (!user) {
    return {};  // a system without owners of sockets to tell
  }
  const std::optional<net::PeerEnd> peer = net::peer_end(socket.native());
  if (!peer) {
    if (from.empty()) {
      return {{},
              "the system does not tell who serves " + port_text(port) +
                  " (neither sock_diag nor /proc/net/tcp answered), so the command was sent to "
                  "it as the port you gave"};
    }
    return {port_text(port) + " (the port in " + from +
                ") was sent nothing: the system does not tell whose program serves it (neither "
                "sock_diag nor /proc/net/tcp answered), and a port file may name another "
                "user's program; give --tcp=" +
                std::to_string(port) + " if it is your engine",
            {}};
  }
  if (peer->owner == *user) {
    return {};
  }
  return {port_text(port) + (from.empty() ? "" : " (the port in " + from + ")") +
              " is served by a program of another user (" + net::user_text(peer->owner) +
              "), not by an engine of yours, so nothing was sent to it; start the game yourself, "
              "or give the port of your own engine",
          {}};
}

struct RequestBody {
  std::string text;
  int lines_dropped = 0;
};

// The text as the engine takes it: line feeds, and no first line `execute`.
RequestBody request_body(std::string_view text) {
  // Line ends come first: the first line is sought by '\n' alone, and a '\r' left on it would keep
  // `execute` from matching.
  RequestBody body{base::with_line_feeds(text)};
  const std::size_t first_end = body.text.find('\n');
  // Without a line feed first_end is npos, and substr takes the whole text. "execute\nouts gnam"
  // becomes "outs gnam" with one line dropped.
  if (is_execute_line(std::string_view(body.text).substr(0, first_end))) {
    body.text.erase(0, first_end == std::string::npos ? body.text.size() : first_end + 1);
    body.lines_dropped = 1;
  }
  return body;
}

}  // namespace

std::string tcp_request(std::string_view text) {
  std::string request = request_body(text).text;
  // A text that already holds the end marker is cut right after it, so nothing follows the marker
  // on the wire.
  const std::size_t own_end = request.find(kEndOfRequest);
  if (own_end != std::string::npos) {
    request.resize(own_end + kEndOfRequest.size());
    return request;
  }
  request += '\n';
  request += kEndOfRequest;
  return request;
}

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
      ExchangeResult result = interrupted();
      if (whole) {
        result.no_answer_reason = where + " had the whole command, so it may yet run";
      }
      return result;
    }
    return no_answer(where + " read none of the command for " + duration_text(limit) +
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
      ExchangeResult given_up = interrupted();
      given_up.no_answer_reason = where + " had the whole command, so it may yet run";
      return given_up;
    }
    case Status::kTimedOut:
      keep_until_engine_closes(socket.release(), {});
      return no_answer(where + " took the command but gave no answer within " +
                       duration_text(limit) + "; a long script may still be running");
    case Status::kTooLong:
      keep_until_engine_closes(socket.release(), {});
      throw ExchangeError(ErrorKind::kConnection,
                          "the reply of " + where + " is longer than " +
                              with_thousands(kLongestTcpReply) +
                              " bytes, so it was not read; print less at a time");
    default:
      throw ExchangeError(ErrorKind::kConnection,
                          where + " broke the connection before its reply was complete (" +
                              socket.reason() + "); the command may have run");
  }
}

ExchangeResult exchange_with(EngineFound& found, std::string_view request, milliseconds limit,
                             const std::atomic<bool>* cancel, const ReadingReport& report) {
  ExchangeResult result = exchange_over(found.socket, request, limit, cancel, found.where, report);
  if (!found.warning.empty()) {
    result.late_notice += (result.late_notice.empty() ? "" : "; ") + found.warning;
  }
  return result;
}

EngineFound connect_to_engine(std::uint16_t port, const std::string& from,
                              const std::optional<std::string>& game,
                              const std::atomic<bool>* cancel) {
  EngineFound found;
  const std::string where =
      "the engine on " + port_text(port) + (from.empty() ? "" : " (from " + from + ")");
  const Status status = found.socket.connect(port, kConnectLimit, cancel);
  if (status == Status::kCancelled) {
    found.cancelled = true;
    return found;
  }
  if (status != Status::kDone) {
    found.why_none = not_connected(status, found.socket, port, from);
    return found;
  }
  OwnerCheck owner = check_owner(found.socket, port, from);
  if (!owner.refusal.empty()) {
    found.socket = TcpSocket();
    found.why_none = std::move(owner.refusal);
    found.refused = true;
    return found;
  }
  found.warning = std::move(owner.warning);
  if (game) {
    ExchangeResult name =
        exchange_over(found.socket, tcp_request("outs gnam"), kWaitLimit, cancel, where);
    found.socket = TcpSocket();
    if (name.interrupted()) {
      found.cancelled = true;
      return found;
    }
    if (!name.answered()) {
      found.why_none = no_answer_text(name, kWaitLimit) + " when asked which game it runs";
      return found;
    }
    if (name.reply != *game) {
      found.why_none = where + " runs \"" + base::quoted_safely(name.reply) + "\", not \"" +
                       base::quoted_safely(*game) + "\", so the command was not sent to it";
      return found;
    }
    return connect_to_engine(port, from, std::nullopt, cancel);
  }
  found.where = where;
  return found;
}

EngineFound find_engine(const std::string& home, const std::optional<std::string>& game,
                        const std::atomic<bool>* cancel) {
  EngineFound found;
  std::vector<std::string> looked;
  for (const std::string& path : port_file_paths(home)) {
    const std::optional<PortFile> file = read_port_file(path);
    if (!file) {
      looked.push_back(path);
      continue;
    }
    EngineFound engine = connect_to_engine(file->port, path, game, cancel);
    if (engine.socket.is_open() || engine.cancelled) {
      return engine;
    }
    if (found.why_none.empty()) {
      found.why_none = engine.why_none;
      found.refused = engine.refused;
    }
  }
  if (found.why_none.empty()) {
    std::string list;
    for (std::size_t i = 0; i < looked.size(); ++i) {
      list += (i == 0 ? "" : i + 1 == looked.size() ? " and " : ", ") + looked[i];
    }
    found.why_none = "no engine's port file was found (" + list +
                     "); start the game (openc2e or the Linux engine), or give --tcp=PORT";
  }
  return found;
}

TcpRoute::TcpRoute(std::optional<std::uint16_t> port, std::string home,
                   std::optional<std::string> game)
    : port_(port), home_(std::move(home)), game_(std::move(game)) {}

ExchangeResult TcpRoute::exchange(std::string_view text, milliseconds limit,
                                  const std::atomic<bool>* cancel) {
  const std::string request = tcp_request(text);
  EngineFound found =
      port_ ? connect_to_engine(*port_, "", game_, cancel) : find_engine(home_, game_, cancel);
  if (found.cancelled) {
    return interrupted();
  }
  if (!found.socket.is_open()) {
    ExchangeResult result = no_answer(found.why_none);
    if (game_) {
      result.no_answer_reason =
          "no answer from \"" + base::quoted_safely(*game_) + "\": " + found.why_none;
    }
    return result;
  }
  return exchange_with(found, request, limit, cancel, reading_report_);
}

std::string TcpRoute::where() const {
  if (port_) {
    return "the engine's CAOS port " + std::to_string(*port_) + " on this machine (--tcp)";
  }
  const std::vector<std::string> paths = port_file_paths(home_);
  // The paths are named by index, so a change in how many port_file_paths returns must be followed
  // here.
  return "the engine whose port is in " + paths[0] + ", " + paths[1] + " or " + paths[2] +
         " (--tcp)";
}

namespace {

// Where the engine stops taking the request: at its first word "rscr" (any
// case) outside strings and comments, where its parser ends the script, or
// at "rscr" and a line end even in a comment, where it stops reading. The
// start of that "rscr" and the end of what it cuts, or nothing.
std::optional<std::pair<std::size_t, std::size_t>> engine_cut(std::string_view body) {
  std::optional<std::pair<std::size_t, std::size_t>> cut;
  // The marker cuts wherever it stands, even in a comment, so it is the first candidate; the lexer
  // then looks for an earlier `rscr` word.
  if (const std::size_t own_end = body.find(kEndOfRequest); own_end != std::string_view::npos) {
    cut = {own_end, own_end + kEndOfRequest.size()};
  }
  caos::Lexer lexer(body);
  while (const std::optional<caos::Token> token = lexer.next()) {
    // A token at or past the marker cannot bring the cut forward.
    if (cut && token->begin >= cut->first) {
      break;
    }
    if ((token->kind == caos::TokenKind::kFlowWord || token->kind == caos::TokenKind::kWord) &&
        caos::same_word(token->in(body), "rscr")) {
      cut = {token->begin, token->end};
      break;
    }
  }
  return cut;
}

}  // namespace

std::string TcpRoute::warning_for(std::string_view text) const {
  std::string warning;
  const RequestBody body = request_body(text);
  // A cut matters only when something other than blanks follows it: a text that ends in `rscr` and
  // line feeds gets no warning.
  if (const auto cut = engine_cut(body.text);
      cut && body.text.find_first_not_of(" \t\n", cut->second) != std::string::npos) {
    const base::TextPosition at = base::position_at(body.text, cut->first);
    warning = "line " + std::to_string(at.line + body.lines_dropped) + ", column " +
              std::to_string(at.column) +
              " of the command holds \"rscr\", where the engine ends a request: what follows "
              "it is not run (for a .cos file use --cos)";
  }
  // Both warnings can apply, and are then joined by "; and ". The size is that of the text as
  // given, before its line ends are changed.
  if (text.size() > kSlowRequest) {
    warning += (warning.empty() ? "" : "; and ");
    warning += "the command is " + with_thousands(text.size()) +
               " bytes long; the engine reads it slowly (about half a minute for a megabyte), and "
               "the game stands still meanwhile";
  }
  return warning;
}

}  // namespace quorlin::link
