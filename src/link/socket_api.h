#pragma once

// The few socket calls that TcpSocket needs, over each system's own API: a
// non-blocking IPv4 stream to 127.0.0.1, a bounded wait for it to be ready,
// and sends and reads that never block.

#include <cstddef>
#include <cstdint>
#include <string>

namespace quorlin::link::net {

using Native = std::uintptr_t;
inline constexpr Native kInvalid = ~Native{0};

// How a call on the stream went.
enum class Progress { kDone, kPending, kRefused, kClosed, kFailed };

// A new non-blocking stream; kInvalid on failure.
Native open_stream();
// Begins connecting to 127.0.0.1:`port`.
Progress start_connect(Native stream, std::uint16_t port);
// How a connection that was pending ended, once the stream is writable.
Progress connect_result(Native stream);
// Waits at most `ms` for the stream to be readable (or writable); true
// when it is, or has failed, so that the next call tells which.
bool wait_ready(Native stream, bool for_writing, int ms);
// The bytes sent or read, or -1 with `progress` saying why not: kPending
// (try again later), kClosed (the peer closed or reset it), kFailed.
// A read of 0 bytes is the peer's close.
long send_some(Native stream, const char* data, std::size_t size, Progress& progress);
long receive_some(Native stream, char* data, std::size_t size, Progress& progress);
// Closes the stream in the orderly way: what was sent is still delivered.
void close_stream(Native stream) noexcept;
// The system's own words for the last failure.
std::string last_reason();

}  // namespace quorlin::link::net
