#pragma once

// How the Windows benches time a step: from the step until every window
// has handled what it was sent, the median of some runs, each told on
// standard error under `program`'s name.

#include <windows.h>

#include <cstdio>
#include <functional>
#include <vector>

#include "figure.h"

namespace quorlin::bench {

inline void pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

inline double now_ms() {
  LARGE_INTEGER frequency;
  LARGE_INTEGER count;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&count);
  return static_cast<double>(count.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// Milliseconds from `act` until every window has handled it, the median of
// `runs`, each after `before`.
inline double median_ms(const char* program, int runs, const std::function<void()>& before,
                        const std::function<void()>& act) {
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    before();
    pump();
    const double start = now_ms();
    act();
    pump();
    times.push_back(now_ms() - start);
    std::fprintf(stderr, "%s: a run of %.1f ms\n", program, times.back());
  }
  return median_of(times);
}

}  // namespace quorlin::bench
