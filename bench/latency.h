#pragma once

// Median and 99th percentile of a set of timings, in microseconds.

#include <algorithm>
#include <chrono>
#include <vector>

namespace quorlin::bench {

struct Latency {
  double median = 0;
  double p99 = 0;
};

inline Latency latency_of(std::vector<std::chrono::nanoseconds> samples) {
  std::sort(samples.begin(), samples.end());
  const auto at = [&](double share) {
    const auto index = static_cast<std::size_t>(share * static_cast<double>(samples.size() - 1));
    return static_cast<double>(samples[index].count()) / 1000.0;
  };
  return samples.empty() ? Latency{} : Latency{at(0.5), at(0.99)};
}

}  // namespace quorlin::bench
