#pragma once

// A .cos file's parts sent to the game one exchange each, in the form its
// route takes, with the usual turn, limits and late-answer rule for every
// one: the one loop behind quorlin-inject --cos and the window's Install
// .cos and Remove.

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "caos/cos_requests.h"
#include "route/route.h"

namespace quorlin::route {

// The parts to send: the event scripts and the install script, or with
// `removal` the removal script alone. Throws caos::CosFileError for a file
// that cannot be cut into parts.
struct CosParts {
  std::vector<caos::CosPart> requests;
  bool has_removal = false;  // the file has a removal script, even an empty one
};
CosParts cos_parts(std::string_view file_text, caos::ScriptForm form, bool removal);

enum class CosStop {
  kAllSent,      // every part was answered without an error
  kInterrupted,  // cancelled before a part's answer
  kNoAnswer,     // a part got no answer
  kGameError,    // the game reported an error in a part
  kRefused,      // the listener refused a part's answer
};

struct CosSent {
  CosStop stop = CosStop::kAllSent;
  const caos::CosPart* part = nullptr;  // the part it stopped at, when it did
  bool part_sent = true;                // false when it stopped before sending that part
  link::ExchangeResult result;          // that part's exchange, or the last one's
};

// Who hears how the sending goes: `told` the route's warning before a part
// and a late answer's notice after one; `answered` each answer before it
// is judged, which may refuse it (false) to stop there.
struct CosListener {
  std::function<void(const std::string& text)> told;
  std::function<bool(const caos::CosPart& part, const link::ExchangeResult& result)> answered;
};

// Sends the parts in order, stopping at the first that does not go
// through, or before the next part once `cancel` is set. `sent` gets the
// name of each part that the game took, as it does, so that it holds them
// when the route throws (its errors pass on).
CosSent send_cos_parts(Route& route, const std::vector<caos::CosPart>& parts,
                       const std::atomic<bool>* cancel, const CosListener& listener,
                       std::vector<std::string>& sent);

// The parts' names, "a, b, c", for saying what the game has taken; past
// kPartsNamed of them, the first few and "and N more, M parts in all".
std::string part_list(const std::vector<std::string>& sent);

// How many parts part_list names before it counts the rest.
inline constexpr std::size_t kPartsNamed = 5;

}  // namespace quorlin::route
