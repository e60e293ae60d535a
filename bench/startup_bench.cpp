// Start to first shown window, and peak memory, of quorlin's start-up path
// against a bare Qt window program: medians of 20 runs of each, offscreen.
// Usage: startup_bench FIRST_WINDOW BARE_WINDOW

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "figure.h"

namespace {

struct Run {
  double ms;
  double peak_kib;
};

Run run_once(const char* program) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage = {};
  wait4(pid, &status, 0, &usage);
  const auto took = std::chrono::steady_clock::now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "startup_bench: %s failed\n", program);
    std::exit(1);
  }
  return Run{std::chrono::duration<double, std::milli>(took).count(),
             static_cast<double>(usage.ru_maxrss)};
}

// The medians of 20 runs, for time and for peak memory apart.
Run runs_of(const char* program) {
  std::vector<double> times;
  std::vector<double> peaks;
  for (int i = 0; i < 20; ++i) {
    const Run run = run_once(program);
    times.push_back(run.ms);
    peaks.push_back(run.peak_kib);
  }
  return Run{quorlin::bench::median_of(times), quorlin::bench::median_of(peaks)};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: startup_bench FIRST_WINDOW BARE_WINDOW\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  run_once(argv[1]);  // warm the caches for both
  run_once(argv[2]);
  const Run ours = runs_of(argv[1]);
  const Run floor = runs_of(argv[2]);
  quorlin::bench::report_figure("start to first window (vs bare Qt window)", ours.ms, floor.ms,
                                "ms", 1.5);
  quorlin::bench::report_figure("peak memory at start (vs bare Qt window)", ours.peak_kib / 1024,
                                floor.peak_kib / 1024, "MiB", 1.3);
  return 0;
}
