#include "link/connection_keeper.h"

#include <algorithm>

namespace quorlin::link {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kLook = 200;

}  // namespace

void finish_connection(net::Native stream, std::string_view tail, milliseconds limit) noexcept {
  const Clock::time_point deadline = Clock::now() + limit;
  char sink[4096];
  while (Clock::now() < deadline) {
    net::Progress progress = net::Progress::kDone;
    const long got = net::receive_some(stream, sink, sizeof sink, progress);
    if (got > 0) {
      continue;
    }
    if (got == 0 || progress != net::Progress::kPending) {
      break;  // the engine closed its end, or the connection is gone
    }
    if (!tail.empty()) {
      const long sent = net::send_some(stream, tail.data(), tail.size(), progress);
      if (sent > 0) {
        tail.remove_prefix(static_cast<std::size_t>(sent));
        continue;
      }
      if (sent < 0 && progress != net::Progress::kPending) {
        break;
      }
    }
    // While the tail waits for room, look at both directions often.
    net::wait_ready(stream, false, tail.empty() ? kLook : 10);
  }
  net::close_stream(stream);
}

}  // namespace quorlin::link
