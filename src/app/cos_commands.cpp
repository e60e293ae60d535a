// Install .cos and Remove: the input pane's text sent as a .cos file.

#include <algorithm>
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
#include "app/session_log.h"
#include "base/text_position.h"
#include "base/thousands.h"
#include "caos/cos_file.h"
#include "report/report.h"
#include "route/cos_sending.h"
#include "toolkit/commands.h"

namespace quorlin::app {
namespace {

using toolkit::NoticeStyle;

// "scrx F G S E" of an event script's name, "the event script F G S E".
std::optional<std::string> scrx_line(const std::string& name) {
  constexpr std::string_view kEvent = "the event script ";
  if (!name.starts_with(kEvent)) {
    return std::nullopt;
  }
  return "scrx " + name.substr(kEvent.size());
}

// After an install that stopped part way: what the game took, kept for
// Remove What Went In, and the line that says so and offers it; nothing
// when nothing went in. A removal that stopped offers nothing.
std::string keep_taken(QuorlinFrame& window, const std::vector<std::string>& sent, bool removal,
                       bool file_has_removal) {
  window.taken_in().reset();
  if (sent.empty()) {
    return {};
  }
  std::string line =
      "\nSent before it, and taken by the game: " + report::parts_summary(sent) + ".";
  if (removal) {
    return line;
  }
  QuorlinFrame::TakenIn taken_in{{}, file_has_removal};
  for (const std::string& name : sent) {
    if (const std::optional<std::string> scrx = scrx_line(name)) {
      taken_in.scripts.push_back(*scrx);
    }
  }
  window.taken_in() = std::move(taken_in);
  return line + " To take them out again, choose Run > Remove What Went In.";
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

namespace {

// Where the part ends in the file: after the last of its bytes.
std::size_t part_end(const caos::CosPart& part) {
  std::size_t end = part.start;
  for (const caos::CosPart::Piece& piece : part.pieces) {
    end = std::max(end, piece.in_file + piece.size);
  }
  return end;
}

// What the text is, in the history and the log.
std::string source_of(QuorlinFrame& window) {
  const std::string& path = window.document().path;
  if (path.empty()) {
    return "the input pane's text";
  }
  const std::size_t slash = path.find_last_of("/\\");
  return path.substr(slash == std::string::npos ? 0 : slash + 1);
}

// Sends `parts` of `text`, with progress in the status line, the outcome
// summed up in the strip and told part by part in the log.
void send_parts(QuorlinFrame& window, const std::string& text,
                const std::vector<caos::CosPart>& parts, bool removal, bool file_has_removal) {
  const std::string what =
      (removal ? "Remove (the removal script) of " : "Install .cos of ") + source_of(window);
  window.remember("* " + what);
  std::vector<std::string> sent;
  std::vector<std::string> notices;
  std::string replies;
  route::CosListener listener;
  listener.told = [&notices](const std::string& told) {
    // Said once, however many parts it concerns.
    if (std::find(notices.begin(), notices.end(), told) == notices.end()) {
      notices.push_back(told);
    }
  };
  const std::string total = base::with_thousands(parts.size());
  std::size_t answered = 0;
  listener.answered = [&](const caos::CosPart&, const link::ExchangeResult& result) {
    replies +=
        result.reply.empty() || result.reply.back() == '\n' ? result.reply : result.reply + "\n";
    ++answered;
    if (answered < parts.size()) {
      window.frame_manager().post(
          window,
          [&window, progress = "script " + base::with_thousands(answered + 1) + " of " + total +
                               " \u2014 Escape cancels"] { window.show_progress(progress); });
    }
    return true;
  };
  window.show_progress("script 1 of " + total + " \u2014 Escape cancels");
  AsideSend send;
  route::CosSent outcome;
  try {
    outcome = send.run(window, [&](const std::atomic<bool>* stop) {
      return route::send_cos_parts(window.route(), parts, stop, listener, sent);
    });
  } catch (const std::exception& error) {
    window.show_status();
    throw std::runtime_error(std::string(error.what()) +
                             keep_taken(window, sent, removal, file_has_removal));
  }
  if (send.closing()) {
    return;
  }
  const std::string ended = report::outcome_words(outcome.result, send.took());
  window.show_status(ended);
  toolkit::set_gadget_value(replies, window.result_pane());
  std::string list;
  for (const std::string& name : sent) {
    list += "  took " + name + "\n";
  }
  window.log_exchange(LogEntry{clock_time(), window.route().where(), what, ended, list + replies});
  std::string message;
  NoticeStyle style = NoticeStyle::kWarning;
  std::string taken;
  if (outcome.stop == route::CosStop::kAllSent) {
    window.taken_in().reset();
  } else {
    taken = keep_taken(window, sent, removal, file_has_removal);
  }
  switch (outcome.stop) {
    case route::CosStop::kAllSent:
      style = NoticeStyle::kInformation;
      message = (removal ? "Removed: the game ran " : "Installed: the game took ") +
                report::parts_summary(sent) + (sent.size() > 1 ? "; the log lists them." : ".");
      break;
    case route::CosStop::kGameError:
      message = tell_game_error(window, text, *outcome.part, outcome.result) + taken;
      break;
    case route::CosStop::kNoAnswer:
      message = link::no_answer_text(outcome.result, link::kWaitLimit) + "\n" +
                report::as_sentence(report::cos_stop(outcome, "cancelled")) + taken;
      break;
    case route::CosStop::kInterrupted:
    case route::CosStop::kRefused:
      message = report::cos_stop(outcome, "cancelled") + taken;
      break;
  }
  for (const std::string& notice : notices) {
    message += "\n" + notice;
  }
  toolkit::show_message(window.message_pane(), message, style);
}

// The text's parts, or nothing when it is no .cos text (said in the strip).
std::optional<route::CosParts> parts_of(QuorlinFrame& window, const std::string& text,
                                        bool removal) {
  try {
    return route::cos_parts(text, window.route().script_form(), removal);
  } catch (const caos::CosFileError& error) {
    point_at(window, base::offset_of(text, error.at()));
    toolkit::show_message(window.message_pane(),
                          "the text cannot be sent as a .cos file: " + std::string(error.what()) +
                              "; nothing was sent",
                          NoticeStyle::kError);
    return std::nullopt;
  }
}

}  // namespace

void install_cos(QuorlinFrame& window, bool removal) {
  const auto body = [&window, removal] {
    // Read first: a text that cannot be sent leaves the panes as they were.
    const std::string text = toolkit::gadget_value(window.input_pane());
    clear_panes(window);
    const std::optional<route::CosParts> parts = parts_of(window, text, removal);
    if (!parts) {
      return;
    }
    if (const auto nothing = report::nothing_to_send(*parts, removal, "the text")) {
      toolkit::show_message(window.message_pane(), nothing->text, NoticeStyle::kWarning);
      return;
    }
    send_parts(window, text, parts->requests, removal, parts->has_removal);
  };
  toolkit::do_with_busy_cursor(window, toolkit::Cursor::kBusy, body);
}

void install_part_at_caret(QuorlinFrame& window) {
  const auto body = [&window] {
    const std::string text = toolkit::gadget_value(window.input_pane());
    const std::size_t caret = window.frame_manager().selection(window.input_pane()).begin;
    clear_panes(window);
    const std::optional<route::CosParts> parts = parts_of(window, text, false);
    if (!parts) {
      return;
    }
    for (const caos::CosPart& part : parts->requests) {
      if (part.start <= caret && caret <= part_end(part)) {
        send_parts(window, text, {part}, false, parts->has_removal);
        return;
      }
    }
    toolkit::show_message(window.message_pane(),
                          "the caret is in no event script and not in the install script, so "
                          "nothing was sent; put it between a scrp and its endm, or among the "
                          "install script's lines",
                          NoticeStyle::kInformation);
  };
  toolkit::do_with_busy_cursor(window, toolkit::Cursor::kBusy, body);
}

void remove_what_went_in(QuorlinFrame& window) {
  const std::optional<QuorlinFrame::TakenIn> taken = window.taken_in();
  if (!taken) {
    toolkit::show_message(window.message_pane(),
                          "no install stopped part way since the last one that ended, so there "
                          "is nothing to take out; Run > Remove runs the file's removal script",
                          NoticeStyle::kInformation);
    return;
  }
  if (taken->file_has_removal) {
    install_cos(window, true);
    return;
  }
  std::string command;
  for (const std::string& line : taken->scripts) {
    command += line + "\n";
  }
  if (command.empty()) {
    toolkit::show_message(window.message_pane(),
                          "the game took no event script before the install stopped, and the "
                          "file has no removal script; there is nothing to take out",
                          NoticeStyle::kInformation);
    return;
  }
  send_command(window, command, std::nullopt);
  window.taken_in().reset();
}

}  // namespace quorlin::app
