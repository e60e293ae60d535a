#pragma once

// A TCP connection to an engine on this machine, at 127.0.0.1 only: the
// engines refuse every other address. Every call is bounded, and looks at
// `cancel` (when given) at least every 50 ms. Nothing here throws: each
// call says by its result how it ended, and `reason()` gives the system's
// own words for the last failure. A connection is never reset: an engine
// may die of writing to one (openc2e ends on SIGPIPE).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "link/socket_api.h"

namespace quorlin::link {

// What a paced send keeps unread at most, and so the most that its first
// call hands the system. An engine reads 32 KiB in about 0.1 s, so a send
// given up is refused that soon.
inline constexpr std::size_t kMostUnread = 32 * 1024;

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

  // Sends all of `bytes`, and where the system shows it (see
  // socket_queues.h), waits until the peer has read them too (or has begun
  // to answer, which an engine does only then), keeping at
  // most kMostUnread of them unread at a time, so that a send given up
  // leaves little that the peer still takes. `taken` says how many bytes
  // the system took, and `report` (when set) hears how many the peer has
  // read, as that grows. `before_rest` (when set) is called once, when the
  // system has taken only part of the bytes and before more are sent.
  // kTimedOut when the peer read nothing for `stall`, kCancelled when
  // `cancel` was set, kClosed when the peer closed or reset the connection
  // first.
  Status send_paced(std::string_view bytes, std::size_t& taken, std::chrono::milliseconds stall,
                    const std::atomic<bool>* cancel,
                    const std::function<void(std::size_t)>& report = {},
                    const std::function<void()>& before_rest = {});
  // Whether send_paced sees the peer read: false on systems that do not show it.
  bool sees_peer_reading() const { return sees_peer_; }

  // Reads until the peer closes its side, appending to `into`, until
  // `deadline`. kTooLong past `most` bytes; kClosed when the peer reset
  // the connection instead of closing it.
  Status receive_all(std::string& into, std::size_t most,
                     std::chrono::steady_clock::time_point deadline,
                     const std::atomic<bool>* cancel);

  // Hands the connection over, still open; the socket is closed afterwards.
  net::Native release() noexcept;

  bool is_open() const { return handle_ != kNone; }
  net::Native native() const { return handle_; }
  const std::string& reason() const { return reason_; }

 private:
  static constexpr std::uintptr_t kNone = ~std::uintptr_t{0};
  void close() noexcept;
  void fail_with_system_reason();

  std::uintptr_t handle_ = kNone;
  std::string reason_;
  bool sees_peer_ = false;
};

}  // namespace quorlin::link
