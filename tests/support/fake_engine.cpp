/*
 * Accepts connections on a background thread, one at a time, and takes each through reading,
 * recording, answering and closing before it looks at the next. The constructor listens before it
 * starts the thread, so a client can connect as soon as the object exists. Waits on a socket go
 * through `readable`, which also watches the stop flag; that is how the destructor can end a
 * thread in the middle of a connection. The request list is shared under a mutex and the counters
 * are atomic, so the test may read them while the thread runs.
 */
#include "support/fake_engine.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace quorlin::testing {
namespace {

constexpr std::string_view kEnd = "rscr\n";

int listening_socket(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // A small window, as a busy engine's: a client's bytes wait on its side,
  // and a reset finds little here still to read.
  const int window = 8192;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
  // The port in `address` is still 0, so the kernel picks a free one at bind, and `getsockname`
  // reads back which.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("the fake engine could not listen");
  }
  port = ntohs(address.sin_port);
  return fd;
}

// Polls in slices of 20 ms so that a stop is noticed soon. True also means a hang-up or an error,
// which the caller's `recv` then reports; false means only that the stop flag is set.
bool readable(int fd, const std::atomic<bool>& stop) {
  while (!stop.load()) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, 20) > 0) {
      return true;
    }
  }
  return false;
}

bool from_loopback_one(int client) {
  sockaddr_in peer{};
  socklen_t size = sizeof peer;
  return ::getpeername(client, reinterpret_cast<sockaddr*>(&peer), &size) == 0 &&
         peer.sin_family == AF_INET && ntohl(peer.sin_addr.s_addr) == INADDR_LOOPBACK;
}

}  // namespace

// Nothing holds the port once the socket is closed, so another program may take it later.
std::uint16_t unused_port() {
  std::uint16_t port = 0;
  ::close(listening_socket(port));
  return port;
}

FakeEngine::FakeEngine(Answer answer, Manner manner)
    : answer_(std::move(answer)), manner_(manner), port_(0), listener_(listening_socket(port_)) {
  thread_ = std::thread([this] { serve(); });
}

FakeEngine::~FakeEngine() {
  // The order matters: the thread polls the listener until it sees the flag, so the descriptor may
  // be closed only after the join.
  stop_.store(true);
  thread_.join();
  ::close(listener_);
}

std::vector<std::string> FakeEngine::requests() const {
  const std::lock_guard lock(guard_);
  return requests_;
}

void FakeEngine::serve() {
  while (readable(listener_, stop_)) {
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      continue;
    }
    if (from_loopback_one(client)) {
      serve_one(client);
    }
    ::close(client);
  }
}

// One byte at a time, as the real engine reads.
void FakeEngine::serve_one(int client) {
  if (manner_ == Manner::kNeverRead) {
    // `poll` ignores a negative descriptor, so this just waits for the stop flag while the
    // connection stays open.
    readable(-1, stop_);
    return;
  }
  std::string request;
  for (;;) {
    if (!readable(client, stop_)) {
      return;
    }
    char byte = 0;
    const ssize_t got = ::recv(client, &byte, 1, 0);
    if (got < 0) {
      resets_ += errno == ECONNRESET ? 1 : 0;
      return;
    }
    // A client that half-closes ends its request this way: it is counted, then recorded and
    // answered like a whole one.
    if (got == 0) {
      unfinished_closes_ += 1;
      break;
    }
    request += byte;
    bytes_read_ += 1;
    if (manner_ == Manner::kCloseEarly && request.size() >= 4) {
      return;
    }
    if (request.size() >= kEnd.size() &&
        request.compare(request.size() - kEnd.size(), kEnd.size(), kEnd) == 0) {
      // Cuts off the five bytes of the end mark: "outv 1\nrscr\n" is recorded as "outv 1\n".
      request.resize(request.size() - kEnd.size());
      break;
    }
  }
  {
    // The lock is let go before `answer_` runs, so an answer may itself call `requests()`, and
    // finds this request there.
    const std::lock_guard lock(guard_);
    requests_.push_back(request);
  }
  if (manner_ == Manner::kNeverAnswer) {
    readable(-1, stop_);
    return;
  }
  const std::string reply = answer_(request);
  std::size_t at = 0;
  while (at < reply.size()) {
    // `send` may take only part of the reply, hence the loop. Without MSG_NOSIGNAL, a client that
    // has gone would raise SIGPIPE and end the test process.
    const ssize_t sent = ::send(client, reply.data() + at, reply.size() - at, MSG_NOSIGNAL);
    if (sent <= 0) {
      replies_to_nobody_ += 1;
      return;
    }
    at += static_cast<std::size_t>(sent);
  }
  // The engine closes here; a client that drops the reply unread resets the
  // connection then, which is what kills openc2e on its next write.
  ::shutdown(client, SHUT_WR);
  char byte = 0;
  // Waits for the client's side to learn how the reply fared: an orderly close counts as written,
  // an error as a reply to nobody. Late bytes are read and dropped. If the stop comes first,
  // neither counter moves.
  while (readable(client, stop_)) {
    const ssize_t got = ::recv(client, &byte, 1, 0);
    if (got <= 0) {
      (got < 0 ? replies_to_nobody_ : replies_written_) += 1;
      return;
    }
  }
}

}  // namespace quorlin::testing
