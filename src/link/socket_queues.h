#pragma once

// What this system's kernel tells of a TCP connection between two programs
// of this machine, where it tells it (Linux's sock_diag, asked for the one
// socket by its addresses, and where that is refused or has no answer,
// the tables /proc/net/tcp and /proc/net/tcp6): how
// many of the bytes we sent the program at the other end has not read yet,
// and which user owns its end. Where it cannot be seen (Windows), nothing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "link/socket_api.h"

namespace quorlin::link::net {

struct PeerEnd {
  // The bytes sent on the stream that the peer has not read: those still
  // in our send queue and those waiting in its receive queue.
  std::size_t unread = 0;
  // The user who owns the peer's socket (for an engine, the user who runs it).
  std::uint32_t owner = 0;
};

// Nothing when the system cannot tell.
std::optional<PeerEnd> peer_end(Native stream);

// A socket's two ends as the tables name them: IPv4 addresses as held in
// memory (network order), ports as numbers.
struct TcpEnds {
  std::uint32_t local_address = 0;
  std::uint16_t local_port = 0;
  std::uint32_t remote_address = 0;
  std::uint16_t remote_port = 0;
};

// The socket of `ends` in a table of /proc/net/tcp or /proc/net/tcp6 (its
// unread bytes are those of its receive queue), or nothing.
std::optional<PeerEnd> end_in_table(std::string_view table, const TcpEnds& ends);

// This process's user, as PeerEnd names users; nothing where none is told.
std::optional<std::uint32_t> current_user();

// A user as a person knows them: "uid 65534, nobody".
std::string user_text(std::uint32_t user);

}  // namespace quorlin::link::net
