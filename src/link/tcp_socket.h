#pragma once

// A TCP connection to an engine on this machine, at 127.0.0.1 only: the
// engines refuse every other address. Every call is bounded, and looks at
// `cancel` (when given) at least every 50 ms. Nothing here throws: each
// call says by its result how it ended, and `reason()` gives the system's
// own words for the last failure.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorlin::link {

class TcpSocket {
 public:
  enum class Status { kDone, kRefused, kTimedOut, kCancelled, kClosed, kTooLong, kFailed };

  TcpSocket() = default;
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;
  TcpSocket(TcpSocket&& other) noexcept;
  TcpSocket& operator=(TcpSocket&& other) noexcept;
  // Closes as usual: what was sent is delivered.
  ~TcpSocket();

  // Connects to 127.0.0.1:`port` within `limit`. kRefused when nothing
  // listens there, kTimedOut when nothing answered in time.
  Status connect(std::uint16_t port, std::chrono::milliseconds limit,
                 const std::atomic<bool>* cancel);

  // Sends all of `bytes`. kTimedOut when the peer took nothing for `stall`,
  // kClosed when it closed or reset the connection first.
  Status send_all(std::string_view bytes, std::chrono::milliseconds stall,
                  const std::atomic<bool>* cancel);

  // Reads until the peer closes its side, appending to `into`, until
  // `deadline`. kTooLong past `most` bytes; kClosed when the peer reset
  // the connection instead of closing it.
  Status receive_all(std::string& into, std::size_t most,
                     std::chrono::steady_clock::time_point deadline,
                     const std::atomic<bool>* cancel);

  // Resets the connection (SO_LINGER 0), so that the peer gets no end of
  // the request and runs nothing of a request cut short.
  void reset() noexcept;

  bool is_open() const { return handle_ != kNone; }
  const std::string& reason() const { return reason_; }

 private:
  static constexpr std::uintptr_t kNone = ~std::uintptr_t{0};
  void close() noexcept;
  void fail_with_system_reason();

  std::uintptr_t handle_ = kNone;
  std::string reason_;
};

}  // namespace quorlin::link
