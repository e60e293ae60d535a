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
#include "cli/options.h"
#include "cli/outcome.h"
#include "cli/text.h"
#include "link/tcp_route.h"

namespace quorlin::cli {
namespace {

using caos::CosFile;
using caos::CosRequest;

void tell(const std::string& message) {
  std::fprintf(stderr, "quorlin-inject: %s\n", message.c_str());
}

// So that the modder knows what the game has of the file now.
void tell_sent(const std::vector<std::string>& sent) {
  if (sent.empty()) {
    return;
  }
  std::string list;
  for (const std::string& name : sent) {
    list += (list.empty() ? "" : ", ") + name;
  }
  tell("sent before it, and taken by the game: " + list);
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
  const CosFile file = caos::split_cos_file(injection.file_text);
  if (injection.removal && !file.removal) {
    tell(injection.file_name +
         " has no removal script (a word rscr, then the commands that undo the install); "
         "nothing was sent");
    return kExitError;
  }
  const link::ScriptForm form = route.script_form();
  const std::vector<CosRequest> requests =
      caos::cos_requests(injection.file_text, file, form, injection.removal);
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
  for (const CosRequest& request : requests) {
    if (const std::string warning = route.warning_for(request.text); !warning.empty()) {
      tell(warning);
    }
    link::ExchangeResult result;
    try {
      result = route.exchange(request.text, link::kWaitLimit, cancel);
    } catch (...) {
      tell_sent(sent);
      throw;
    }
    if (!result.late_notice.empty()) {
      tell(result.late_notice);
    }
    if (result.interrupted()) {
      tell("interrupted before the game answered " + request.name);
      tell_sent(sent);
      return exit_status_of(result);
    }
    if (!result.answered()) {
      std::fprintf(stderr, "%s\n", link::no_answer_text(result, link::kWaitLimit).c_str());
      // A reason says whether the game had the request; without one, it has.
      tell("that was for " + request.name +
           (result.no_answer_reason.empty() ? "; it may yet run" : ""));
      tell_sent(sent);
      return exit_status_of(result);
    }
    const std::string& reply =
        injection.bytes && !result.binary_reply.empty() ? result.binary_reply : result.reply;
    if (!reply.empty() && !write_reply(reply, injection.bytes)) {
      tell(std::string("could not write the reply: ") + std::strerror(errno));
      return kExitError;
    }
    if (result.outcome == link::Outcome::kGameError) {
      std::fflush(stdout);
      std::fprintf(stderr, "%s\n",
                   cos_error_text(request, injection.file_text,
                                  injection.bytes ? result.reply : utf8_of_game_text(result.reply),
                                  injection.file_label, injection.file_name)
                       .c_str());
      tell_sent(sent);
      return exit_status_of(result);
    }
    sent.push_back(request.name);
  }
  return kExitAnswered;
}

}  // namespace quorlin::cli
