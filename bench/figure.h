#pragma once

// How every benchmark reports: one line per figure, which scripts/bench
// gathers into the table of docs/performance.md.
//   FIGURE <tab> name <tab> ours <tab> baseline <tab> unit <tab> target ratio

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace quorlin::bench {

inline void report_figure(const std::string& name, double ours, double baseline,
                          const std::string& unit, double target) {
  std::printf("FIGURE\t%s\t%.3f\t%.3f\t%s\t%.2f\n", name.c_str(), ours, baseline, unit.c_str(),
              target);
  std::fflush(stdout);
}

// The middle of some runs: one slow run on a shared machine moves it little.
inline double median_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace quorlin::bench
