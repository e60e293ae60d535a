#include "route/automatic_route.h"

#include <cstdlib>
#include <utility>

#include "base/quoted.h"
#include "base/thousands.h"
#include "bridge/wine_command.h"
#include "link/objects_location.h"

namespace quorlin::route {

namespace {

// A Wine prefix that the user has, where the game may be running: the one
// that --wine alone reaches.
std::string wine_prefix_hint(const std::string& home) {
  const char* variable = std::getenv("WINEPREFIX");
  // An empty WINEPREFIX counts as unset: with home "/home/ann" the prefix is then
  // "/home/ann/.wine".
  const std::string prefix =
      variable != nullptr && *variable != '\0' ? std::string(variable) : home + "/.wine";
  // An empty home gives no hint, even when WINEPREFIX is set.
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
    : direct_(std::move(names)),
      tcp_(std::nullopt, home, game),
      home_(std::move(home)),
      game_(std::move(game)) {}

bool AutomaticRoute::block_is_there(bool for_sending) const {
  if (for_sending && !look_is_fresh_.load()) {
    look_.store(kNotLooked);
  }
  if (look_.load() == kNotLooked) {
    look_.store(link::game_block_is_there(direct_.names().block) ? kBlockThere : kNoBlock);
    look_is_fresh_.store(for_sending);
  }
  return look_.load() == kBlockThere;
}

ExchangeResult AutomaticRoute::exchange(std::string_view text, std::chrono::milliseconds limit,
                                        const std::atomic<bool>* cancel) {
  // A game side may have come or gone since an earlier exchange's look.
  const bool there = block_is_there(true);
  look_is_fresh_.store(false);
  if (there) {
    return direct_.exchange(text, limit, cancel);
  }
  std::string why_no_engine;
  try {
    tcp_.report_reading_to(reading_report_);
    EngineFound found = tcp_.find(cancel);
    // The engine that the port file names is there but not to be used: that
    // is the cause, not a game side that has yet to start.
    if (found.socket.is_open() || found.cancelled || found.refused) {
      return tcp_.exchange_with(found, text, limit, cancel);
    }
    why_no_engine = found.why_none;
  } catch (const link::ExchangeError& error) {
    why_no_engine = error.what();
  }
  ExchangeResult result = direct_.exchange(text, limit, cancel);
  if (result.outcome == link::Outcome::kNoAnswer) {
    const std::string first = game_ && result.no_answer_reason.empty()
                                  ? "no answer from \"" + base::quoted_safely(*game_) +
                                        "\" within " + base::duration_text(limit) +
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
  if (block_is_there(false)) {
    return link::objects_location();
  }
  return link::objects_location() +
         ", or else an engine whose port file is in your home (--tcp); for a game under Wine, "
         "start with --wine";
}

std::string AutomaticRoute::warning_for(std::string_view text) const {
  return block_is_there(true) ? std::string() : tcp_.warning_for(text);
}

ScriptForm AutomaticRoute::script_form() const {
  return block_is_there(true) ? ScriptForm::kOwnRequests : ScriptForm::kWithinText;
}

}  // namespace quorlin::route
