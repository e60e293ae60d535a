#include "app/commands.h"

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "app/quorlin_frame.h"
#include "base/text_position.h"
#include "caos/error_place.h"
#include "link/engine_header.h"
#include "link/exchange.h"
#include "link/thousands.h"
#include "toolkit/commands.h"

namespace quorlin::app {
namespace {

QuorlinFrame& window_of(toolkit::Sheet& gadget) {
  auto* window = dynamic_cast<QuorlinFrame*>(&toolkit::sheet_frame(gadget));
  if (window == nullptr) {
    throw toolkit::TypeError("the button is not in Quorlin's main window");
  }
  return *window;
}

std::string with_late_line(std::string message, const link::ExchangeResult& result) {
  if (!result.late_notice.empty()) {
    message += (message.empty() ? "" : "\n") + result.late_notice;
  }
  return message;
}

// The game's error at its place in the command, when its reply names one:
// the caret goes there and its line is marked; the words say where.
std::string tell_place(QuorlinFrame& window, std::string_view command, std::string_view reply) {
  // The game counts the lines of the script, after its request's own line.
  const std::size_t script = link::script_start(command);
  const std::optional<caos::ErrorPlace> place = caos::error_place(command.substr(script), reply);
  if (!place) {
    return kGameReportedError;
  }
  const std::size_t offset = script + place->offset;
  const base::TextPosition at = base::position_at(command, offset);
  toolkit::set_caret(window.input_pane(), offset);
  toolkit::mark_text(window.input_pane(), toolkit::MarkKind::kLine, {{offset, offset}});
  return "the game reported an error at line " + std::to_string(at.line) +
         (place->exact ? ", column " + std::to_string(at.column) : std::string()) +
         " of the command; its message is in the reply pane";
}

// The reply in the reply pane, its start only when it is longer than the
// pane shows; what the strip should say of that.
std::string show_reply(QuorlinFrame& window, const std::string& reply) {
  if (reply.size() <= kLongestShownReply) {
    toolkit::set_gadget_value(reply, window.result_pane());
    return {};
  }
  toolkit::set_gadget_value(std::string_view(reply).substr(0, kLongestShownReply),
                            window.result_pane());
  return "the game's reply is " + link::with_thousands(reply.size()) +
         " characters long; the reply pane shows its first " +
         link::with_thousands(kLongestShownReply) +
         ". For all of it, send the command with quorlin-inject, which prints it whole.";
}

// The strip tells what came of the exchange: nothing when all went well.
void tell_outcome(QuorlinFrame& window, std::string_view command,
                  const link::ExchangeResult& result) {
  std::string message;
  toolkit::NoticeStyle style = toolkit::NoticeStyle::kWarning;
  if (!result.answered()) {
    // A route that knows more has said where it looked.
    message = link::no_answer_text(result, link::kWaitLimit);
    if (result.no_answer_reason.empty()) {
      message += "\nThe command went to " + window.route().where() + ".";
    }
  } else {
    const std::string cut = show_reply(window, result.reply);
    if (result.outcome == link::Outcome::kGameError) {
      const std::string unknown = link::unknown_result_text(result);
      message = unknown.empty() ? tell_place(window, command, result.reply) : unknown;
    } else if (cut.empty()) {
      style = toolkit::NoticeStyle::kInformation;
    }
    message += (message.empty() || cut.empty() ? "" : "\n") + cut;
  }
  toolkit::show_message(window.message_pane(), with_late_line(message, result), style);
}

}  // namespace

std::string on_inject(toolkit::Sheet& gadget) {
  const auto body = [&gadget] {
    QuorlinFrame& window = window_of(gadget);
    // Nothing of the last command stays to be taken for this one's.
    toolkit::show_message(window.message_pane(), "");
    toolkit::mark_text(window.input_pane(), toolkit::MarkKind::kLine, {});
    toolkit::set_gadget_value("", window.result_pane());
    const std::string command = toolkit::gadget_value(window.input_pane());
    std::atomic<bool> closing{false};
    const link::ExchangeResult result = toolkit::do_aside(
        window, [&closing] { closing.store(true); },
        [&window, &command, &closing] {
          return window.route().exchange(command, link::kWaitLimit, &closing);
        });
    // The window is closing: the exchange ended early, and nobody reads on.
    if (closing.load()) {
      return std::string();
    }
    tell_outcome(window, command, result);
    return result.answered() ? result.reply : std::string();
  };
  return toolkit::do_with_busy_cursor(toolkit::sheet_frame(gadget), toolkit::Cursor::kBusy, body);
}

std::string about_text(const link::Route& route) {
  return std::string(kAboutText) + "\n\nCommands go to " + route.where() + ".";
}

void on_about(toolkit::Sheet& gadget) {
  toolkit::notify_user(about_text(window_of(gadget).route()), {.title = kAboutTitle});
}

}  // namespace quorlin::app
