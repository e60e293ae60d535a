#include <utility>

#include "link/send_guard.h"

namespace quorlin::link {

// A connection cannot be handed to another process here without its
// cooperation, so a request is sent by this program alone.
SendGuard::SendGuard(SendGuard&& other) noexcept
    : pipe_(std::exchange(other.pipe_, -1)), pid_(std::exchange(other.pid_, -1)) {}

SendGuard& SendGuard::operator=(SendGuard&& other) noexcept {
  pipe_ = std::exchange(other.pipe_, -1);
  pid_ = std::exchange(other.pid_, -1);
  return *this;
}

SendGuard::~SendGuard() = default;

bool SendGuard::start(net::Native, std::string_view) { return true; }

void SendGuard::release() noexcept {}

}  // namespace quorlin::link
