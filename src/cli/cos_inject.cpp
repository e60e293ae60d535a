#include "cli/cos_inject.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/text_position.h"
#include "caos/cos_file.h"
#include "caos/cos_requests.h"
#include "cli/console.h"
#include "cli/cos_messages.h"
#include "cli/error_output.h"
#include "cli/options.h"
#include "cli/text.h"
#include "link/tcp_exchange.h"
#include "report/report.h"
#include "route/cos_sending.h"

namespace quorlin::cli {
namespace {

using caos::CosPart;

// So that the modder knows what the game has of the file now.
void tell_sent(const std::vector<std::string>& sent) {
  if (!sent.empty()) {
    tell(report::taken_before(sent));
  }
}

int dry_run(const std::vector<CosPart>& requests, const CosInjection& injection,
            caos::ScriptForm form) {
  base::PositionCounter lines(injection.file_text);
  for (const CosPart& request : requests) {
    const std::string line =
        std::to_string(lines.at(caos::first_offset(request, injection.file_text)).line);
    std::printf("* %s, from line %s of %s:\n", request.name.c_str(), line.c_str(),
                injection.file_name.c_str());
    const std::string sent =
        form == caos::ScriptForm::kWithinText ? link::tcp_request(request.text) : request.text;
    if (!write_reply(sent, injection.bytes)) {
      tell(std::string("could not write the requests: ") + std::strerror(errno));
      return kExitError;
    }
  }
  return kExitAnswered;
}

}  // namespace

int inject_cos(route::Route& route, const CosInjection& injection,
               const std::atomic<bool>* cancel) {
  const caos::ScriptForm form = route.script_form();
  const route::CosParts parts = route::cos_parts(injection.file_text, form, injection.removal);
  if (const auto nothing = report::nothing_to_send(parts, injection.removal, injection.file_name)) {
    tell(nothing->text);
    return nothing->exit_status;
  }
  const std::vector<CosPart>& requests = parts.requests;
  if (injection.dry_run) {
    return dry_run(requests, injection, form);
  }
  std::vector<std::string> sent;
  route::CosListener listener;
  listener.told = [](const std::string& text) { tell(text); };
  listener.answered = [&injection](const CosPart&, const link::ExchangeResult& result) {
    const std::string& reply =
        injection.bytes && !result.binary_reply.empty() ? result.binary_reply : result.reply;
    if (!reply.empty() &&
        !write_reply(injection.show_controls ? controls_shown(reply) : reply, injection.bytes)) {
      tell(std::string("could not write the reply: ") + std::strerror(errno));
      return false;
    }
    return true;
  };
  route::CosSent outcome;
  try {
    outcome = route::send_cos_parts(route, requests, cancel, listener, sent);
  } catch (...) {
    tell_sent(sent);
    throw;
  }
  const link::ExchangeResult& result = outcome.result;
  switch (outcome.stop) {
    case route::CosStop::kAllSent:
    case route::CosStop::kRefused:
      return report::exit_status(outcome, interrupted_exit_code());
    case route::CosStop::kInterrupted:
      tell(report::cos_stop(outcome, "interrupted"));
      break;
    case route::CosStop::kNoAnswer:
      print_error_line(link::no_answer_text(result, link::kWaitLimit));
      tell(report::cos_stop(outcome, "interrupted"));
      break;
    case route::CosStop::kGameError:
      std::fflush(stdout);
      print_error_line(
          cos_error_text(*outcome.part, injection.file_text,
                         injection.bytes ? result.reply : utf8_of_game_text(result.reply),
                         injection.file_label, injection.file_name));
      break;
  }
  tell_sent(sent);
  return report::exit_status(outcome, interrupted_exit_code());
}

}  // namespace quorlin::cli
