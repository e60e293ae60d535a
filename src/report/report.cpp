#include "report/report.h"

#include <cctype>

#include "base/exit_status.h"
#include "base/thousands.h"

namespace quorlin::report {
namespace {

// What the route said of whether the game had the command.
std::string with_reason(std::string text, const link::ExchangeResult& result,
                        std::string_view otherwise) {
  if (!result.no_answer_reason.empty()) {
    return text + "; " + result.no_answer_reason;
  }
  return otherwise.empty() ? text : text + "; " + std::string(otherwise);
}

}  // namespace

std::string placed_error_text(const LocatedError& spot) {
  return "the game reported an error at " + line_and_column(spot) +
         " of the command; its message is in the reply pane";
}

std::string outcome_words(const link::ExchangeResult& result, std::chrono::milliseconds took) {
  const std::string time = base::with_thousands(static_cast<std::size_t>(took.count())) + " ms";
  switch (result.outcome) {
    case link::Outcome::kAnswered:
      return "answered in " + time;
    case link::Outcome::kGameError:
      return "the game reported an error, in " + time;
    case link::Outcome::kNoAnswer:
      return "no answer after " + time;
    case link::Outcome::kInterrupted:
      return "cancelled after " + time;
  }
  return {};
}

int exit_status(const link::ExchangeResult& result, int interrupted) {
  switch (result.outcome) {
    case link::Outcome::kAnswered:
      return base::kExitAnswered;
    case link::Outcome::kGameError:
      return base::kExitGameError;
    case link::Outcome::kInterrupted:
      return interrupted;
    case link::Outcome::kNoAnswer:
      break;
  }
  return base::kExitNoAnswer;
}

CommandReport command_report(std::string_view sent, const link::ExchangeResult& result,
                             int interrupted, std::string_view what) {
  CommandReport report;
  report.exit_status = exit_status(result, interrupted);
  if (!result.late_notice.empty()) {
    report.notices.push_back(result.late_notice);
  }
  if (result.interrupted()) {
    report.stop = with_reason("interrupted before the game answered" +
                                  (what.empty() ? std::string() : " " + std::string(what)),
                              result, {});
    return report;
  }
  if (!result.answered()) {
    report.stop = link::no_answer_text(result, link::kWaitLimit);
    return report;
  }
  if (const std::string unknown = link::unknown_result_text(result); !unknown.empty()) {
    report.notices.push_back(unknown);
  } else if (result.outcome == link::Outcome::kGameError) {
    report.error = command_error(sent, result.reply);
  }
  return report;
}

std::optional<NothingToSend> nothing_to_send(const route::CosParts& parts, bool removal,
                                             const std::string& subject) {
  if (removal && !parts.has_removal) {
    return NothingToSend{subject +
                             " has no removal script (a word rscr, then the commands that undo "
                             "the install); nothing was sent",
                         base::kExitError};
  }
  if (!parts.requests.empty()) {
    return std::nullopt;
  }
  if (removal) {
    return NothingToSend{
        "the removal script of " + subject + " holds no commands; nothing was sent",
        base::kExitAnswered};
  }
  return NothingToSend{subject + " holds no install script and no event scripts; nothing was sent",
                       base::kExitError};
}

std::string parts_summary(const std::vector<std::string>& sent) {
  constexpr std::string_view kEvent = "the event script ";
  std::size_t events = 0;
  std::string one_event;
  std::vector<std::string> others;
  for (const std::string& name : sent) {
    if (name.starts_with(kEvent)) {
      ++events;
      one_event = name;
    } else {
      others.push_back(name);
    }
  }
  std::vector<std::string> words;
  if (events == 1) {
    words.push_back(one_event);
  } else if (events > 1) {
    words.push_back(base::with_thousands(events) + " event scripts");
  }
  words.insert(words.end(), others.begin(), others.end());
  std::string summary;
  for (std::size_t k = 0; k < words.size(); ++k) {
    summary += (k == 0 ? "" : k + 1 == words.size() ? " and " : ", ") + words[k];
  }
  return summary.empty() ? "nothing" : summary;
}

std::string taken_before(const std::vector<std::string>& sent) {
  return sent.empty() ? std::string()
                      : "sent before it, and taken by the game: " + route::part_list(sent);
}

std::string cos_stop(const route::CosSent& sent, std::string_view stopped) {
  const std::string name = sent.part == nullptr ? std::string() : sent.part->name;
  switch (sent.stop) {
    case route::CosStop::kInterrupted:
    case route::CosStop::kRefused:
      if (!sent.part_sent) {
        return std::string(stopped) + " before " + name + " was sent; the game has none of it";
      }
      return with_reason(std::string(stopped) + " before the game answered " + name, sent.result,
                         "the game may still run it");
    case route::CosStop::kNoAnswer:
      // A reason says whether the game had the request; without one, it has.
      return "that was for " + name +
             (sent.result.no_answer_reason.empty() ? "; it may yet run" : "");
    case route::CosStop::kAllSent:
    case route::CosStop::kGameError:
      break;
  }
  return {};
}

int exit_status(const route::CosSent& sent, int interrupted) {
  switch (sent.stop) {
    case route::CosStop::kAllSent:
      return base::kExitAnswered;
    case route::CosStop::kRefused:
      return base::kExitError;
    default:
      return exit_status(sent.result, interrupted);
  }
}

std::string as_sentence(std::string text) {
  if (!text.empty()) {
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    text += '.';
  }
  return text;
}

}  // namespace quorlin::report
