/*
 * Asks Linux what it knows of the other end of a local TCP connection. peer_end reads the stream's
 * two addresses and its own send queue, then peer_socket looks up, over netlink, the socket with
 * those addresses swapped, first as IPv4 and then as IPv4-mapped IPv6. A system call that fails
 * there gives nothing rather than an error, so callers must treat the answer as optional.
 * current_user gives an id to compare with the owner, and user_text one to show.
 */
#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "link/socket_queues.h"

namespace quorlin::link::net {
namespace {

struct DiagRequest {
  nlmsghdr header;
  inet_diag_req_v2 body;
};

// The peer's socket of the connection from `ours` to `theirs`, asked of
// the kernel by its exact addresses (sock_diag), in `family`: an engine
// that listens on IPv6 for every address holds IPv4 peers as mapped ones.
std::optional<inet_diag_msg> peer_socket(const sockaddr_in& ours, const sockaddr_in& theirs,
                                         int family) {
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) {
    return std::nullopt;
  }
  DiagRequest request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  // Without NLM_F_DUMP the kernel looks up the one socket that the id names and sends one reply.
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.body.sdiag_family = static_cast<std::uint8_t>(family);
  request.body.sdiag_protocol = IPPROTO_TCP;
  request.body.idiag_states = ~0U;
  // The peer's end: its source is our destination.
  request.body.id.idiag_sport = theirs.sin_port;
  request.body.id.idiag_dport = ours.sin_port;
  // A cookie would pin one socket instance; this value says that none is known, so the addresses
  // decide.
  request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  if (family == AF_INET) {
    std::memcpy(request.body.id.idiag_src, &theirs.sin_addr, 4);
    std::memcpy(request.body.id.idiag_dst, &ours.sin_addr, 4);
  } else {
    const std::uint32_t mapped = htonl(0xFFFF);
    request.body.id.idiag_src[2] = mapped;
    request.body.id.idiag_dst[2] = mapped;
    std::memcpy(&request.body.id.idiag_src[3], &theirs.sin_addr, 4);
    std::memcpy(&request.body.id.idiag_dst[3], &ours.sin_addr, 4);
  }
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  alignas(nlmsghdr) char answer[1024];
  std::optional<inet_diag_msg> found;
  if (::sendto(fd, &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) == static_cast<ssize_t>(sizeof request)) {
    const ssize_t got = ::recv(fd, answer, sizeof answer, 0);
    const auto* reply = reinterpret_cast<const nlmsghdr*>(answer);
    // A lookup that finds nothing is answered by an error message, so type and length are both
    // checked before the body is taken.
    if (got >= static_cast<ssize_t>(NLMSG_LENGTH(sizeof(inet_diag_msg))) &&
        reply->nlmsg_type == SOCK_DIAG_BY_FAMILY) {
      inet_diag_msg message{};
      std::memcpy(&message, answer + NLMSG_LENGTH(0), sizeof message);
      found = message;
    }
  }
  ::close(fd);
  return found;
}

}  // namespace

std::optional<PeerEnd> peer_end(Native stream) {
  const int fd = static_cast<int>(stream);
  sockaddr_in ours{};
  sockaddr_in theirs{};
  socklen_t size = sizeof ours;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&ours), &size) != 0) {
    return std::nullopt;
  }
  size = sizeof theirs;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&theirs), &size) != 0) {
    return std::nullopt;
  }
  // Ours before the peer's, so that a byte moving from one queue to the
  // other meanwhile is counted once or twice, never missed.
  int our_queue = 0;
  if (::ioctl(fd, SIOCOUTQ, &our_queue) != 0) {
    return std::nullopt;
  }
  std::optional<inet_diag_msg> peer = peer_socket(ours, theirs, AF_INET);
  if (!peer) {
    peer = peer_socket(ours, theirs, AF_INET6);
  }
  if (!peer) {
    return std::nullopt;
  }
  // idiag_rqueue is what the peer's socket has received but its program has not read: with 300
  // bytes still queued here and 200 there, unread is 500.
  return PeerEnd{static_cast<std::size_t>(our_queue) + peer->idiag_rqueue, peer->idiag_uid};
}

std::optional<std::uint32_t> current_user() { return static_cast<std::uint32_t>(::getuid()); }

}  // namespace quorlin::link::net

namespace quorlin::link::net {

std::string user_text(std::uint32_t user) {
  std::string text = "uid " + std::to_string(user);
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  // An id without an entry gives 0 and a null result, so both are checked; the text is then the
  // uid alone. pw_name points into `buffer`, so it is copied while that lives.
  if (::getpwuid_r(static_cast<uid_t>(user), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr) {
    text += ", " + std::string(found->pw_name);
  }
  return text;
}

}  // namespace quorlin::link::net
