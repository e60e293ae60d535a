#pragma once

// The exit status that quorlin-inject gives for what became of one exchange.

#include "link/exchange.h"

namespace quorlin::cli {

// 0 answered, 4 a game error, 3 no answer, or the interrupt's own status.
int exit_status_of(const link::ExchangeResult& result);

}  // namespace quorlin::cli
