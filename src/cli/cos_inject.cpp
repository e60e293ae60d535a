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
#include "cli/outcome.h"
#include "cli/text.h"
#include "link/tcp_route.h"
#include "route/cos_sending.h"

namespace quorlin::cli {
namespace {

using caos::CosRequest;

// So that the modder knows what the game has of the file now.
void tell_sent(const std::vector<std::string>& sent) {
  if (!sent.empty()) {
    tell("sent before it, and taken by the game: " + route::part_list(sent));
  }
}

int dry_run(const std::vector<CosRequest>& requests, const CosInjection& injection,
            link::ScriptForm form) {
  base::PositionCounter lines(injection.file_text);
  for (const CosRequest& request : requests) {
    const std::string line =
        std::to_string(lines.at(caos::first_offset(request, injection.file_text)).line);
    std::printf("* %s, from line %s of %s:\n", request.name.c_str(), line.c_str(),
                injection.file_name.c_str());
    const std::string sent =
        form == link::ScriptForm::kWithinText ? link::tcp_request(request.text) : request.text;
    if (!write_reply(sent, injection.bytes)) {
      tell(std::string("could not write the requests: ") + std::strerror(errno));
      return kExitError;
    }
  }
  return kExitAnswered;
}

}  // namespace

int inject_cos(link::Route& route, const CosInjection& injection, const std::atomic<bool>* cancel) {
  const link::ScriptForm form = route.script_form();
  const route::CosParts parts = route::cos_parts(injection.file_text, form, injection.removal);
  if (injection.removal && !parts.has_removal) {
    tell(injection.file_name +
         " has no removal script (a word rscr, then the commands that undo the install); "
         "nothing was sent");
    return kExitError;
  }
  const std::vector<CosRequest>& requests = parts.requests;
  if (requests.empty()) {
    tell(injection.removal ? "the removal script of " + injection.file_name +
                                 " holds no commands; nothing was sent"
                           : injection.file_name +
                                 " holds no install script and no event scripts; nothing was "
                                 "sent");
    return injection.removal ? kExitAnswered : kExitError;
  }
  if (injection.dry_run) {
    return dry_run(requests, injection, form);
  }
  std::vector<std::string> sent;
  route::CosListener listener;
  listener.told = [](const std::string& text) { tell(text); };
  listener.answered = [&injection](const CosRequest&, const link::ExchangeResult& result) {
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
      return kExitAnswered;
    case route::CosStop::kRefused:
      return kExitError;
    case route::CosStop::kInterrupted:
      tell(outcome.part_sent
               ? "interrupted before the game answered " + outcome.part->name +
                     (result.no_answer_reason.empty() ? "" : "; " + result.no_answer_reason)
               : "interrupted before " + outcome.part->name + " was sent; the game has none of it");
      break;
    case route::CosStop::kNoAnswer:
      print_error_line(link::no_answer_text(result, link::kWaitLimit));
      // A reason says whether the game had the request; without one, it has.
      tell("that was for " + outcome.part->name +
           (result.no_answer_reason.empty() ? "; it may yet run" : ""));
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
  return exit_status_of(result);
}

}  // namespace quorlin::cli
