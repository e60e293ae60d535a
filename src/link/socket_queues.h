#pragma once

// What this system's kernel tells of a TCP connection between two programs
// of this machine, where it tells it (Linux's sock_diag, the source of
// /proc/net/tcp, asked for the one socket by its addresses): how
// many of the bytes we sent the program at the other end has not read yet,
// and which user owns its end. Where it cannot be seen (Windows), nothing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "link/socket_api.h"

namespace quorlin::link::net {

struct PeerEnd {
  // The bytes sent on the stream that the peer has not read: those still
  // in our send queue and those waiting in its receive queue.
  std::size_t unread = 0;
  // The user who owns the peer's socket (for an engine, the user who runs it).
  std::uint32_t owner = 0;
};

std::optional<PeerEnd> peer_end(Native stream);

// This process's user, as PeerEnd names users; nothing where none is told.
std::optional<std::uint32_t> current_user();

// A user as a person knows them: "uid 65534, nobody".
std::string user_text(std::uint32_t user);

}  // namespace quorlin::link::net
