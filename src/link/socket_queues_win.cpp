#include "link/socket_queues.h"

namespace quorlin::link::net {

// Windows shows neither another program's queue nor a socket's owner.
std::optional<PeerEnd> peer_end(Native) { return std::nullopt; }

std::optional<std::uint32_t> current_user() { return std::nullopt; }

std::string user_text(std::uint32_t user) { return "user " + std::to_string(user); }

}  // namespace quorlin::link::net
