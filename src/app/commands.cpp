#include "app/commands.h"

#include <atomic>
#include <string>

#include "app/quorlin_frame.h"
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

// The reply pane shows the reply whatever came; a notice says when the game
// did not answer, and where the command went, and what became of an
// earlier command's late answer.
void tell_outcome(const link::ExchangeResult& result, const link::Route& route) {
  const toolkit::NotifyOptions options{kWindowTitle, toolkit::NoticeStyle::kInformation};
  if (!result.answered()) {
    // A route that knows more has said where it looked.
    std::string text = link::no_answer_text(result, link::kWaitLimit);
    if (result.no_answer_reason.empty()) {
      text += "\nThe command went to " + route.where() + ".";
    }
    toolkit::notify_user(with_late_line(text, result),
                         {options.title, toolkit::NoticeStyle::kWarning});
  } else if (result.outcome == link::Outcome::kGameError) {
    const std::string unknown = link::unknown_result_text(result);
    toolkit::notify_user(with_late_line(unknown.empty() ? kGameReportedError : unknown, result),
                         {options.title, toolkit::NoticeStyle::kWarning});
  } else if (!result.late_notice.empty()) {
    toolkit::notify_user(with_late_line("", result), options);
  }
}

}  // namespace

std::string on_inject(toolkit::Sheet& gadget) {
  const auto body = [&gadget] {
    QuorlinFrame& window = window_of(gadget);
    const std::string command = toolkit::gadget_value(window.input_pane());
    std::atomic<bool> closing{false};
    const link::ExchangeResult result = toolkit::do_aside(
        window, [&closing] { closing.store(true); },
        [&window, &command, &closing] {
          return window.route().exchange(command, link::kWaitLimit, &closing);
        });
    // The window is closing: the exchange ended early, and nobody reads on.
    if (closing.load()) {
      return result.reply;
    }
    if (result.reply.size() > kLongestShownReply) {
      toolkit::set_gadget_value(result.reply.substr(0, kLongestShownReply), window.result_pane());
      tell_outcome(result, window.route());
      toolkit::notify_user(
          "the game's reply is " + link::with_thousands(result.reply.size()) +
              " characters long; the reply pane shows its first " +
              link::with_thousands(kLongestShownReply) +
              ". For all of it, send the command with quorlin-inject, which prints it whole.",
          {kWindowTitle, toolkit::NoticeStyle::kWarning});
      return result.reply;
    }
    toolkit::set_gadget_value(result.reply, window.result_pane());
    tell_outcome(result, window.route());
    return result.reply;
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
