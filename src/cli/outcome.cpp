/*
 * Picks the exit status by one switch over the exchange's outcome; kNoAnswer, like a value outside
 * the listed cases, ends at status 3.
 */
#include "cli/outcome.h"

#include "cli/console.h"
#include "cli/options.h"

namespace quorlin::cli {

int exit_status_of(const link::ExchangeResult& result) {
  switch (result.outcome) {
    case link::Outcome::kAnswered:
      return kExitAnswered;
    case link::Outcome::kGameError:
      return kExitGameError;
    case link::Outcome::kInterrupted:
      return interrupted_exit_code();
    case link::Outcome::kNoAnswer:
      break;
  }
  return kExitNoAnswer;
}

}  // namespace quorlin::cli
