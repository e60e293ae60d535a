#include "link/tcp_socket.h"

#include <algorithm>
#include <utility>

#include "link/socket_api.h"

namespace quorlin::link {
namespace {

using Clock = std::chrono::steady_clock;
using net::Progress;
using std::chrono::milliseconds;

constexpr milliseconds kCancelCheck{50};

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
    net::close_stream(handle_, false);
    handle_ = kNone;
  }
}

void TcpSocket::reset() noexcept {
  if (handle_ != kNone) {
    net::close_stream(handle_, true);
    handle_ = kNone;
  }
}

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
      reset();
      return Status::kCancelled;
    }
    if (Clock::now() >= deadline) {
      reset();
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
      reset();
      return Status::kRefused;
    default:
      fail_with_system_reason();
      reset();
      return Status::kFailed;
  }
}

TcpSocket::Status TcpSocket::send_all(std::string_view bytes, milliseconds stall,
                                      const std::atomic<bool>* cancel) {
  auto deadline = Clock::now() + stall;
  while (!bytes.empty()) {
    if (cancelled(cancel)) {
      return Status::kCancelled;
    }
    Progress progress = Progress::kDone;
    const long sent = net::send_some(handle_, bytes.data(), bytes.size(), progress);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      deadline = Clock::now() + stall;
      continue;
    }
    if (sent < 0 && progress != Progress::kPending) {
      fail_with_system_reason();
      return progress == Progress::kClosed ? Status::kClosed : Status::kFailed;
    }
    if (Clock::now() >= deadline) {
      return Status::kTimedOut;
    }
    net::wait_ready(handle_, true, slice(deadline, cancel));
  }
  return Status::kDone;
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
