// The window's exchange under Wine, from Linux: through a warm bridge, as
// `quorlin --wine` makes it, against a bare kernel32 client in the same
// prefix (kernel32_call.exe), in rounds that take turns.
// Usage: bridge_bench COUNT WINE KERNEL32_CALL   (WINEPREFIX set, with
//        quorlin-standin.exe serving there)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "figure.h"
#include "latency.h"
#include "route/wine_route.h"

namespace {

using quorlin::bench::Latency;
using quorlin::bench::median_of;
// An odd count lets the median fall on one actual round, so a single disturbed round cannot set a
// reported figure.
constexpr int kRounds = 3;
constexpr int kWarmUp = 200;

Latency through_the_bridge(quorlin::route::WineRoute& bridge, int count) {
  const std::atomic<bool> closing{false};
  std::vector<std::chrono::nanoseconds> samples;
  for (int i = 0; i < count; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const auto result = bridge.exchange("outv 1", quorlin::link::kWaitLimit, &closing);
    samples.push_back(std::chrono::steady_clock::now() - start);
    if (!result.answered()) {
      std::fprintf(stderr, "bridge_bench: an exchange was not answered\n");
      std::exit(1);
    }
  }
  return quorlin::bench::latency_of(samples);
}

Latency of_the_windows_program(const std::string& wine, const std::string& program, int count) {
  // popen hands this line to a shell. The single quotes keep paths with spaces whole, and neither
  // path may contain a single quote itself.
  const std::string command = "'" + wine + "' '" + program + "' --exchanges " +
                              std::to_string(count) + " 2>/dev/null </dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  Latency latency;
  char line[256] = {};
  while (pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr) {
    // Lines that do not begin with EXCHANGES match nothing and leave the figures as they were.
    // "EXCHANGES\t12.500\t40.000" sets the median to 12.5 and p99 to 40.
    std::sscanf(line, "EXCHANGES\t%lf\t%lf", &latency.median, &latency.p99);
  }
  // pclose waits for the program and returns its status, so it must run before the figures are
  // accepted. A null pipe stops the test before pclose is reached.
  if (pipe == nullptr || pclose(pipe) != 0 || latency.median <= 0) {
    std::fprintf(stderr, "bridge_bench: %s gave no figures\n", program.c_str());
    std::exit(1);
  }
  return latency;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bridge_bench COUNT WINE KERNEL32_CALL\n");
    return 2;
  }
  const int count = std::atoi(argv[1]);
  quorlin::route::WineRoute bridge(quorlin::bridge::wine_bridge_command(""));
  through_the_bridge(bridge, kWarmUp);
  std::vector<double> ours_median, ours_p99, theirs_median, theirs_p99;
  for (int round = 0; round < kRounds; ++round) {
    const Latency ours = through_the_bridge(bridge, count);
    const Latency theirs = of_the_windows_program(argv[2], argv[3], count);
    ours_median.push_back(ours.median);
    ours_p99.push_back(ours.p99);
    theirs_median.push_back(theirs.median);
    theirs_p99.push_back(theirs.p99);
  }
  quorlin::bench::report_figure(
      "Wine: window's exchange through a warm bridge, median (vs a bare kernel32 client)",
      median_of(ours_median), median_of(theirs_median), "us", 1.5);
  quorlin::bench::report_figure(
      "Wine: window's exchange through a warm bridge, p99 (vs a bare kernel32 client)",
      median_of(ours_p99), median_of(theirs_p99), "us", 1.5);
  return 0;
}
