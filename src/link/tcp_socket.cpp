#include "link/tcp_socket.h"

#include <algorithm>
#include <optional>
#include <thread>
#include <utility>

#include "link/cancel_check.h"
#include "link/socket_api.h"
#include "link/socket_queues.h"

namespace quorlin::link {
namespace {

using Clock = std::chrono::steady_clock;
using net::Progress;
using std::chrono::milliseconds;

// How often a paced send looks at the peer's queue: often enough that an
// engine that reads 300 KB a second never finds it empty.
constexpr milliseconds kPaceLook{5};

bool cancelled(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(); }

// How long one wait may sleep before it looks at the clock and the flag.
int slice(Clock::time_point deadline, const std::atomic<bool>* cancel) {
  auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
  left = std::max(left, milliseconds(0));
  if (cancel != nullptr) {
    left = std::min(left, kCancelCheck);
  }
  return static_cast<int>(std::min(left, milliseconds(60'000)).count());
}

}  // namespace

TcpSocket::TcpSocket(TcpSocket&& other) noexcept
    : handle_(std::exchange(other.handle_, kNone)), reason_(std::move(other.reason_)) {}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, kNone);
    reason_ = std::move(other.reason_);
  }
  return *this;
}

TcpSocket::~TcpSocket() { close(); }

void TcpSocket::close() noexcept {
  if (handle_ != kNone) {
    net::close_stream(handle_);
    handle_ = kNone;
  }
}

net::Native TcpSocket::release() noexcept { return std::exchange(handle_, kNone); }

void TcpSocket::fail_with_system_reason() { reason_ = net::last_reason(); }

TcpSocket::Status TcpSocket::connect(std::uint16_t port, milliseconds limit,
                                     const std::atomic<bool>* cancel) {
  close();
  handle_ = net::open_stream();
  if (handle_ == kNone) {
    fail_with_system_reason();
    return Status::kFailed;
  }
  Progress progress = net::start_connect(handle_, port);
  const auto deadline = Clock::now() + limit;
  while (progress == Progress::kPending) {
    if (cancelled(cancel)) {
      close();
      return Status::kCancelled;
    }
    if (Clock::now() >= deadline) {
      close();
      return Status::kTimedOut;
    }
    if (net::wait_ready(handle_, true, slice(deadline, cancel))) {
      progress = net::connect_result(handle_);
    }
  }
  switch (progress) {
    case Progress::kDone:
      return Status::kDone;
    case Progress::kRefused:
    case Progress::kClosed:
      fail_with_system_reason();
      close();
      return Status::kRefused;
    default:
      fail_with_system_reason();
      close();
      return Status::kFailed;
  }
}

TcpSocket::Status TcpSocket::send_paced(std::string_view bytes, std::size_t& taken,
                                        milliseconds stall, const std::atomic<bool>* cancel,
                                        const std::function<void(std::size_t)>& report,
                                        const std::function<void()>& before_rest) {
  taken = 0;
  std::size_t read_so_far = 0;
  auto deadline = Clock::now() + stall;
  for (;;) {
    if (cancelled(cancel)) {
      return Status::kCancelled;
    }
    // Before the first send nothing is unread, and the first pace's worth
    // may go unasked: a short command costs one question of the kernel.
    std::optional<net::PeerEnd> peer;
    if (taken > 0) {
      peer = net::peer_end(handle_);
      sees_peer_ = peer.has_value();
    } else {
      peer = net::PeerEnd{};
    }
    const std::size_t unread = peer ? std::min(peer->unread, taken) : 0;
    if (taken - unread > read_so_far) {
      read_so_far = taken - unread;
      deadline = Clock::now() + stall;
      if (report) {
        report(read_so_far);
      }
    }
    if (taken == bytes.size() && unread == 0) {
      return Status::kDone;
    }
    const std::size_t room = peer ? kMostUnread - std::min(kMostUnread, unread) : bytes.size();
    if (taken < bytes.size() && room > 0) {
      Progress progress = Progress::kDone;
      const long sent = net::send_some(handle_, bytes.data() + taken,
                                       std::min(room, bytes.size() - taken), progress);
      if (sent > 0) {
        const bool first = taken == 0;
        taken += static_cast<std::size_t>(sent);
        if (first && taken < bytes.size() && before_rest) {
          before_rest();
        }
        continue;
      }
      if (sent < 0 && progress != Progress::kPending) {
        fail_with_system_reason();
        return progress == Progress::kClosed ? Status::kClosed : Status::kFailed;
      }
    }
    if (Clock::now() >= deadline) {
      return Status::kTimedOut;
    }
    if (peer && taken == bytes.size()) {
      // An engine answers only once it has read the whole request, so a
      // reply that comes ends this wait at once.
      if (net::wait_ready(handle_, false, static_cast<int>(kPaceLook.count()))) {
        return Status::kDone;
      }
    } else if (peer) {
      std::this_thread::sleep_for(kPaceLook);
    } else {
      net::wait_ready(handle_, true, slice(deadline, cancel));
    }
  }
}

TcpSocket::Status TcpSocket::receive_all(std::string& into, std::size_t most,
                                         Clock::time_point deadline,
                                         const std::atomic<bool>* cancel) {
  char buffer[65536];
  for (;;) {
    Progress progress = Progress::kDone;
    const std::size_t room = std::min(sizeof buffer, most + 1 - std::min(most, into.size()));
    const long got = net::receive_some(handle_, buffer, room, progress);
    if (got == 0) {
      return Status::kDone;
    }
    if (got > 0) {
      into.append(buffer, static_cast<std::size_t>(got));
      if (into.size() > most) {
        return Status::kTooLong;
      }
      continue;
    }
    if (progress != Progress::kPending) {
      fail_with_system_reason();
      return progress == Progress::kClosed ? Status::kClosed : Status::kFailed;
    }
    if (cancelled(cancel)) {
      return Status::kCancelled;
    }
    if (Clock::now() >= deadline) {
      return Status::kTimedOut;
    }
    net::wait_ready(handle_, false, slice(deadline, cancel));
  }
}

}  // namespace quorlin::link
