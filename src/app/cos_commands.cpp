// Install .cos and Remove: the input pane's text sent as a .cos file.

#include <atomic>
#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/aside_send.h"
#include "app/commands.h"
#include "app/quorlin_frame.h"
#include "base/text_position.h"
#include "caos/cos_file.h"
#include "report/report.h"
#include "route/cos_sending.h"
#include "toolkit/commands.h"

namespace quorlin::app {
namespace {

using toolkit::NoticeStyle;

std::string taken_line(const std::vector<std::string>& sent) {
  return sent.empty() ? "" : "\n" + report::as_sentence(report::taken_before(sent));
}

// Where in the input pane the game's error in `part` stands, said in words.
std::string tell_game_error(QuorlinFrame& window, std::string_view text, const caos::CosPart& part,
                            const link::ExchangeResult& result) {
  if (const std::string unknown = link::unknown_result_text(result); !unknown.empty()) {
    return unknown + " (" + part.name + ")";
  }
  const report::LocatedError spot = report::part_error(part, text, result.reply);
  point_at(window, spot.offset);
  if (!spot.placed) {
    return "the game reported an error in " + part.name + ", which begins at line " +
           std::to_string(spot.at.line) + "; its message is in the reply pane";
  }
  return "the game reported an error in " + part.name + " at " + report::line_and_column(spot) +
         "; its message is in the reply pane";
}

}  // namespace

void install_cos(QuorlinFrame& window, bool removal) {
  const auto body = [&window, removal] {
    // Read first: a text that cannot be sent leaves the panes as they were.
    const std::string text = toolkit::gadget_value(window.input_pane());
    clear_panes(window);
    route::CosParts parts;
    try {
      parts = route::cos_parts(text, window.route().script_form(), removal);
    } catch (const caos::CosFileError& error) {
      point_at(window, base::offset_of(text, error.at()));
      toolkit::show_message(window.message_pane(),
                            "the text cannot be sent as a .cos file: " + std::string(error.what()) +
                                "; nothing was sent",
                            NoticeStyle::kError);
      return;
    }
    if (const auto nothing = report::nothing_to_send(parts, removal, "the text")) {
      toolkit::show_message(window.message_pane(), nothing->text, NoticeStyle::kWarning);
      return;
    }
    std::vector<std::string> sent;
    std::string notices;
    std::string replies;
    route::CosListener listener;
    listener.told = [&notices](const std::string& told) { notices += "\n" + told; };
    listener.answered = [&replies](const caos::CosPart&, const link::ExchangeResult& result) {
      replies +=
          result.reply.empty() || result.reply.back() == '\n' ? result.reply : result.reply + "\n";
      return true;
    };
    AsideSend send;
    route::CosSent outcome;
    try {
      outcome = send.run(window, [&](const std::atomic<bool>* stop) {
        return route::send_cos_parts(window.route(), parts.requests, stop, listener, sent);
      });
    } catch (const std::exception& error) {
      throw std::runtime_error(std::string(error.what()) + taken_line(sent));
    }
    if (send.closing()) {
      return;
    }
    window.show_status(report::outcome_words(outcome.result, send.took()));
    toolkit::set_gadget_value(replies, window.result_pane());
    std::string message;
    NoticeStyle style = NoticeStyle::kWarning;
    switch (outcome.stop) {
      case route::CosStop::kAllSent:
        style = NoticeStyle::kInformation;
        message = (removal ? "Removed: the game ran " : "Installed: the game took ") +
                  route::part_list(sent) + ".";
        break;
      case route::CosStop::kGameError:
        message = tell_game_error(window, text, *outcome.part, outcome.result) + taken_line(sent);
        break;
      case route::CosStop::kNoAnswer:
        message = link::no_answer_text(outcome.result, link::kWaitLimit) + "\n" +
                  report::as_sentence(report::cos_stop(outcome, "cancelled")) + taken_line(sent);
        break;
      case route::CosStop::kInterrupted:
      case route::CosStop::kRefused:
        message = report::cos_stop(outcome, "cancelled") + taken_line(sent);
        break;
    }
    toolkit::show_message(window.message_pane(), message + notices, style);
  };
  toolkit::do_with_busy_cursor(window, toolkit::Cursor::kBusy, body);
}

}  // namespace quorlin::app
