#pragma once

// Times `count` exchanges with the game under its own names, after
// `warm_up` that are not counted; says on standard error how many were
// answered.

#include <chrono>
#include <cstdio>
#include <vector>

#include "latency.h"
#include "link/exchange.h"

namespace quorlin::bench {

inline Latency time_game_exchanges(int warm_up, int count) {
  auto& kernel = kernel::system_kernel();
  std::vector<std::chrono::nanoseconds> samples;
  int unanswered = 0;
  for (int i = 0; i < warm_up + count; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const auto result = link::exchange(kernel, link::kGameNames, "outv 1");
    const auto took = std::chrono::steady_clock::now() - start;
    unanswered += result.answered() ? 0 : 1;
    if (i >= warm_up) {
      samples.push_back(took);
    }
  }
  std::fprintf(stderr, "bench: %d of %d exchanges answered\n", warm_up + count - unanswered,
               warm_up + count);
  return latency_of(samples);
}

}  // namespace quorlin::bench
