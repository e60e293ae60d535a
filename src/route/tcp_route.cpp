#include "route/tcp_route.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>

#include "base/line_ends.h"
#include "base/quoted.h"
#include "base/text_position.h"
#include "base/thousands.h"
#include "caos/lexer.h"
#include "link/socket_queues.h"

namespace quorlin::route {
namespace {

using link::ExchangeResult;
using link::Outcome;
using link::TcpSocket;
using std::chrono::milliseconds;
namespace net = link::net;
using Status = TcpSocket::Status;

std::string port_text(std::uint16_t port) { return "port " + std::to_string(port); }

// What a connection attempt to `port` found, as a reason for no answer.
std::string not_connected(Status status, const TcpSocket& socket, std::uint16_t port,
                          const std::string& from) {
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
             base::duration_text(kConnectLimit) +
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

}  // namespace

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
    ExchangeResult name = link::exchange_over(found.socket, link::tcp_request("outs gnam"),
                                              link::kWaitLimit, cancel, where);
    found.socket = TcpSocket();
    if (name.interrupted()) {
      found.cancelled = true;
      return found;
    }
    if (!name.answered()) {
      found.why_none =
          link::no_answer_text(name, link::kWaitLimit) + " when asked which game it runs";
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
  for (const std::string& path : link::port_file_paths(home)) {
    const std::optional<link::PortFile> file = link::read_port_file(path);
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

EngineFound TcpRoute::find(const std::atomic<bool>* cancel) const {
  return port_ ? connect_to_engine(*port_, "", game_, cancel) : find_engine(home_, game_, cancel);
}

ExchangeResult TcpRoute::exchange_with(EngineFound& found, std::string_view text,
                                       milliseconds limit, const std::atomic<bool>* cancel) {
  if (found.cancelled) {
    return link::interrupted_result();
  }
  if (!found.socket.is_open()) {
    ExchangeResult result = link::no_answer_result(found.why_none);
    if (game_) {
      result.no_answer_reason =
          "no answer from \"" + base::quoted_safely(*game_) + "\": " + found.why_none;
    }
    return result;
  }
  ExchangeResult result = link::exchange_over(found.socket, link::tcp_request(text), limit, cancel,
                                              found.where, reading_report_);
  if (!found.warning.empty()) {
    result.late_notice += (result.late_notice.empty() ? "" : "; ") + found.warning;
  }
  return result;
}

ExchangeResult TcpRoute::exchange(std::string_view text, milliseconds limit,
                                  const std::atomic<bool>* cancel) {
  EngineFound found = find(cancel);
  return exchange_with(found, text, limit, cancel);
}

std::string TcpRoute::where() const {
  if (port_) {
    return "the engine's CAOS port " + std::to_string(*port_) + " on this machine (--tcp)";
  }
  const std::vector<std::string> paths = link::port_file_paths(home_);
  std::string list;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    list += (i == 0 ? "" : i + 1 == paths.size() ? " or " : ", ") + paths[i];
  }
  return "the engine whose port is in " + list + " (--tcp)";
}

namespace {

// Where the engine stops taking the request: at its first word "rscr" (any
// case) outside strings and comments, where its parser ends the script, or
// at "rscr" and a line end even in a comment, where it stops reading. The
// start of that "rscr" and the end of what it cuts, or nothing.
std::optional<std::pair<std::size_t, std::size_t>> engine_cut(std::string_view body) {
  std::optional<std::pair<std::size_t, std::size_t>> cut;
  if (const std::size_t own_end = body.find(link::kEndOfRequest);
      own_end != std::string_view::npos) {
    cut = {own_end, own_end + link::kEndOfRequest.size()};
  }
  caos::Lexer lexer(body);
  while (const std::optional<caos::Token> token = lexer.next()) {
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
  const link::TcpBody body = link::tcp_body(text);
  if (const auto cut = engine_cut(body.text);
      cut && body.text.find_first_not_of(" \t\n", cut->second) != std::string::npos) {
    const base::TextPosition at = base::position_at(body.text, cut->first);
    warning = "line " + std::to_string(at.line + body.lines_dropped) + ", column " +
              std::to_string(at.column) +
              " of the command holds \"rscr\", where the engine ends a request: what follows "
              "it is not run (for a .cos file use --cos)";
  }
  if (text.size() > link::kSlowRequest) {
    warning += (warning.empty() ? "" : "; and ");
    warning += "the command is " + base::with_thousands(text.size()) +
               " bytes long; the engine reads it slowly (about half a minute for a megabyte), and "
               "the game stands still meanwhile";
  }
  return warning;
}

}  // namespace quorlin::route
