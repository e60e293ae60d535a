#include "route/cos_sending.h"

#include <algorithm>

#include "caos/cos_file.h"

namespace quorlin::route {

CosParts cos_parts(std::string_view file_text, caos::ScriptForm form, bool removal) {
  const caos::CosFile file = caos::split_cos_file(file_text);
  CosParts parts;
  parts.has_removal = file.removal.has_value();
  if (removal && !parts.has_removal) {
    return parts;
  }
  parts.requests = caos::cos_requests(file_text, file, form, removal);
  return parts;
}

CosSent send_cos_parts(Route& route, const std::vector<caos::CosPart>& parts,
                       const std::atomic<bool>* cancel, const CosListener& listener,
                       std::vector<std::string>& sent) {
  const auto tell = [&listener](const std::string& text) {
    if (listener.told && !text.empty()) {
      listener.told(text);
    }
  };
  CosSent outcome;
  for (const caos::CosPart& part : parts) {
    // A fast game answers before any wait looks at the flag, so it is
    // looked at here too: giving up stops the file between two parts.
    if (cancel != nullptr && cancel->load()) {
      outcome.stop = CosStop::kInterrupted;
      outcome.part = &part;
      outcome.part_sent = false;
      outcome.result = link::interrupted_result();
      return outcome;
    }
    tell(route.warning_for(part.text));
    outcome.result = route.exchange(part.text, link::kWaitLimit, cancel);
    tell(outcome.result.late_notice);
    outcome.part = &part;
    if (outcome.result.interrupted()) {
      outcome.stop = CosStop::kInterrupted;
      return outcome;
    }
    if (!outcome.result.answered()) {
      outcome.stop = CosStop::kNoAnswer;
      return outcome;
    }
    if (listener.answered && !listener.answered(part, outcome.result)) {
      outcome.stop = CosStop::kRefused;
      return outcome;
    }
    if (outcome.result.outcome == link::Outcome::kGameError) {
      outcome.stop = CosStop::kGameError;
      return outcome;
    }
    sent.push_back(part.name);
  }
  outcome.part = nullptr;
  return outcome;
}

std::string part_list(const std::vector<std::string>& sent) {
  std::string list;
  const std::size_t shown = std::min(sent.size(), kPartsNamed);
  for (std::size_t i = 0; i < shown; ++i) {
    list += (i == 0 ? "" : ", ") + sent[i];
  }
  if (shown < sent.size()) {
    list += " and " + std::to_string(sent.size() - shown) + " more, " +
            std::to_string(sent.size()) + " parts in all";
  }
  return list;
}

}  // namespace quorlin::route
