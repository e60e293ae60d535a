#include "link/send_guard.h"

namespace quorlin::link {

// A connection cannot be handed to another process here without its
// cooperation, so a request is sent by this program alone: no guard is
// ever made, and there is nothing to let go.
SendGuard::SendGuard(SendGuard&&) noexcept {}

SendGuard& SendGuard::operator=(SendGuard&&) noexcept { return *this; }

SendGuard::~SendGuard() = default;

bool SendGuard::start(net::Native, std::string_view) { return true; }

void SendGuard::release() noexcept {}

}  // namespace quorlin::link
