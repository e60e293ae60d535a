#pragma once

// How the Qt benches time a step: from the step until the event loop is
// idle again, the median of some runs.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <vector>

#include "figure.h"

namespace quorlin::bench {

// Milliseconds from `act` until the event loop is idle again, the median
// of `runs` runs, each after `before`.
inline double median_ms(int runs, const std::function<void()>& before,
                        const std::function<void()>& act) {
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    before();
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    act();
    QCoreApplication::processEvents();
    times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  return median_of(times);
}

}  // namespace quorlin::bench
