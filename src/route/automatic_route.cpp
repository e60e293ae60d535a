#include "route/automatic_route.h"

#include <cstdlib>
#include <utility>

#include "base/quoted.h"
#include "bridge/wine_bridge.h"
#include "link/objects_location.h"
#include "link/tcp_route.h"
#include "link/thousands.h"

namespace quorlin::route {

using link::ExchangeResult;

namespace {

// A Wine prefix that the user has, where the game may be running: the one
// that --wine alone reaches.
std::string wine_prefix_hint(const std::string& home) {
  const char* variable = std::getenv("WINEPREFIX");
  const std::string prefix =
      variable != nullptr && *variable != '\0' ? std::string(variable) : home + "/.wine";
  if (home.empty() || !bridge::is_wine_prefix(prefix)) {
    return {};
  }
  return "\nA Wine prefix is at " + prefix +
         ": if the game runs there, start Quorlin with --wine (in the menu, \"Quorlin (game under "
         "Wine)\").";
}

}  // namespace

AutomaticRoute::AutomaticRoute(link::GameNames names, std::string home,
                               std::optional<std::string> game)
    : direct_(std::move(names)), home_(std::move(home)), game_(std::move(game)) {}

ExchangeResult AutomaticRoute::exchange(std::string_view text, std::chrono::milliseconds limit,
                                        const std::atomic<bool>* cancel) {
  if (link::game_block_is_there(direct_.names().block)) {
    return direct_.exchange(text, limit, cancel);
  }
  std::string why_no_engine;
  try {
    link::EngineFound found = link::find_engine(home_, game_, cancel);
    if (found.cancelled) {
      ExchangeResult result;
      result.outcome = link::Outcome::kInterrupted;
      return result;
    }
    if (found.socket.is_open()) {
      return link::exchange_with(found, link::tcp_request(text), limit, cancel, reading_report_);
    }
    // The engine that the port file names is there but not to be used: that
    // is the cause, not a game side that has yet to start.
    if (found.refused) {
      ExchangeResult result;
      result.no_answer_reason = (game_ ? "no answer from \"" + base::quoted_safely(*game_) + "\": "
                                       : std::string("no answer from the game: ")) +
                                found.why_none;
      return result;
    }
    why_no_engine = found.why_none;
  } catch (const link::ExchangeError& error) {
    why_no_engine = error.what();
  }
  ExchangeResult result = direct_.exchange(text, limit, cancel);
  if (result.outcome == link::Outcome::kNoAnswer) {
    const std::string first = game_ && result.no_answer_reason.empty()
                                  ? "no answer from \"" + base::quoted_safely(*game_) +
                                        "\" within " + link::duration_text(limit) +
                                        "; is it running?"
                                  : link::no_answer_text(result, limit);
    result.no_answer_reason = first + "\nLooked in " + link::objects_location() +
                              ", and for an engine over TCP: " + why_no_engine +
                              ".\nFor openc2e or the Linux engine give --tcp (or --tcp=PORT); "
                              "for a game under Wine, --wine [PREFIX]." +
                              wine_prefix_hint(home_);
  }
  return result;
}

std::string AutomaticRoute::where() const {
  if (link::game_block_is_there(direct_.names().block)) {
    return link::objects_location();
  }
  return link::objects_location() +
         ", or else an engine whose port file is in your home (--tcp); for a game under Wine, "
         "start with --wine";
}

std::string AutomaticRoute::warning_for(std::string_view text) const {
  if (link::game_block_is_there(direct_.names().block)) {
    return {};
  }
  return link::TcpRoute(std::nullopt, home_, game_).warning_for(text);
}

link::ScriptForm AutomaticRoute::script_form() const {
  return link::game_block_is_there(direct_.names().block) ? link::ScriptForm::kOwnRequests
                                                          : link::ScriptForm::kWithinText;
}

}  // namespace quorlin::route
