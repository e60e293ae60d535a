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

#include <fcntl.h>

#include <cstring>
#include <string_view>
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
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.body.sdiag_family = static_cast<std::uint8_t>(family);
  request.body.sdiag_protocol = IPPROTO_TCP;
  request.body.idiag_states = ~0U;
  // The peer's end: its source is our destination.
  request.body.id.idiag_sport = theirs.sin_port;
  request.body.id.idiag_dport = ours.sin_port;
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
    // The kernel answers within the send; a question left unanswered (a
    // sandbox's netlink) must not block.
    const ssize_t got = ::recv(fd, answer, sizeof answer, MSG_DONTWAIT);
    const auto* reply = reinterpret_cast<const nlmsghdr*>(answer);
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

// The whole of a small file of /proc, or nothing.
std::optional<std::string> proc_table(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return std::nullopt;
  }
  std::string text;
  char buffer[16384];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  if (got < 0) {
    return std::nullopt;
  }
  return text;
}

// The peer's end from the tables that every Linux shows, where sock_diag
// is refused (a sandbox) or has no answer.
std::optional<PeerEnd> peer_in_proc(const sockaddr_in& ours, const sockaddr_in& theirs) {
  const TcpEnds ends{theirs.sin_addr.s_addr, ntohs(theirs.sin_port), ours.sin_addr.s_addr,
                     ntohs(ours.sin_port)};
  for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    if (const std::optional<std::string> table = proc_table(path)) {
      if (std::optional<PeerEnd> found = end_in_table(*table, ends)) {
        return found;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

namespace {

// One hexadecimal field of a table's line, or nothing.
std::optional<std::uint64_t> hex_field(std::string_view text) {
  if (text.empty() || text.size() > 16) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char c : text) {
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                             : -1;
    if (digit < 0) {
      return std::nullopt;
    }
    value = value * 16 + static_cast<std::uint64_t>(digit);
  }
  return value;
}

// An address and port as the tables write them: the address's words as
// the kernel holds them, in hexadecimal; "0100007F:4E21" is 127.0.0.1:20001,
// and an IPv6 table writes 127.0.0.1 as the mapped ::ffff:127.0.0.1.
bool is_end(std::string_view field, std::uint32_t address, std::uint16_t port) {
  const std::size_t colon = field.find(':');
  if (colon == std::string_view::npos) {
    return false;
  }
  const std::optional<std::uint64_t> port_field = hex_field(field.substr(colon + 1));
  if (!port_field || *port_field != port) {
    return false;
  }
  const std::string_view words = field.substr(0, colon);
  if (words.size() == 8) {
    return hex_field(words) == address;
  }
  if (words.size() != 32) {
    return false;
  }
  const std::uint32_t mapped[4] = {0, 0, htonl(0xFFFF), address};
  for (std::size_t i = 0; i < 4; ++i) {
    if (hex_field(words.substr(i * 8, 8)) != mapped[i]) {
      return false;
    }
  }
  return true;
}

std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while ((at = line.find_first_not_of(' ', at)) != std::string_view::npos) {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    fields.push_back(line.substr(at, end - at));
    at = end;
  }
  return fields;
}

}  // namespace

std::optional<PeerEnd> end_in_table(std::string_view table, const TcpEnds& ends) {
  std::size_t at = table.find('\n');  // past the heading
  while (at != std::string_view::npos && at < table.size()) {
    const std::size_t end = std::min(table.find('\n', at + 1), table.size());
    const std::vector<std::string_view> fields = fields_of(table.substr(at + 1, end - at - 1));
    at = end;
    // sl local remote st tx_queue:rx_queue tr:when retransmits uid ...
    if (fields.size() < 8 || !is_end(fields[1], ends.local_address, ends.local_port) ||
        !is_end(fields[2], ends.remote_address, ends.remote_port)) {
      continue;
    }
    const std::string_view queues = fields[4];
    const std::size_t colon = queues.find(':');
    const std::optional<std::uint64_t> unread =
        colon == std::string_view::npos ? std::nullopt : hex_field(queues.substr(colon + 1));
    std::uint64_t owner = 0;
    bool number = !fields[7].empty();
    for (const char c : fields[7]) {
      number = number && c >= '0' && c <= '9' && owner < (std::uint64_t{1} << 32);
      owner = owner * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (!unread || !number || owner > 0xFFFFFFFFu) {
      return std::nullopt;
    }
    return PeerEnd{static_cast<std::size_t>(*unread), static_cast<std::uint32_t>(owner)};
  }
  return std::nullopt;
}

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
    std::optional<PeerEnd> listed = peer_in_proc(ours, theirs);
    if (listed) {
      listed->unread += static_cast<std::size_t>(our_queue);
    }
    return listed;
  }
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
