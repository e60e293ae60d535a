#pragma once

// A send of the window's run aside (toolkit::do_aside), the way every send
// of the window stops: Escape ends the wait, and closing the window ends it
// and all that would follow, so that nobody reads on.

#include <atomic>
#include <chrono>

#include "app/quorlin_frame.h"
#include "toolkit/commands.h"

namespace quorlin::app {

class AsideSend {
 public:
  // Runs `work(cancel)` aside and returns what it returns; `cancel` is set
  // by Escape or a close.
  template <typename Work>
  auto run(QuorlinFrame& window, Work&& work) {
    return toolkit::do_aside(
        window,
        [this] {
          closing_.store(true);
          stop_.store(true);
        },
        [this] { stop_.store(true); }, [this, &work] { return work(&stop_); });
  }
  // The window closed meanwhile.
  bool closing() const { return closing_.load(); }
  // Since the send was made, for the status line.
  std::chrono::milliseconds took() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start_);
  }

 private:
  std::atomic<bool> closing_{false};
  std::atomic<bool> stop_{false};
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace quorlin::app
