#pragma once

// The bridge's protocol over a byte stream: every message is one header line
// of ASCII words, the last of them the length of the bytes that follow the
// line feed. The layout is in docs/bridge-protocol.md.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "link/exchange.h"

namespace quorlin::bridge {

inline constexpr int kProtocol = 2;
inline constexpr std::string_view kHello = "quorlin-bridge";
inline constexpr std::chrono::milliseconds kLongestLimit{600'000};

// Bytes that are not a message of this protocol.
class ProtocolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Message {
  std::vector<std::string> words;  // the header's words, without the length
  std::string payload;
};

// What an exchange asks of the bridge.
struct Request {
  std::string text;  // the game's bytes
  std::chrono::milliseconds limit = link::kWaitLimit;
  // Until when (ms since 1970) the answer to an exchange that was cut off
  // may still come; 0 when none may.
  std::int64_t late_until = 0;
};

// Why an exchange failed on the bridge's side, so that the caller throws
// what the exchange itself would have thrown.
enum class Failure { kKernel, kCommandTooLong, kZeroByte, kTurnTaken, kRequest, kOther };

std::string hello_message();
std::string request_message(const Request& request);
std::string cancel_message();
std::string result_message(const link::ExchangeResult& result);
std::string failure_message(Failure failure, std::string_view message);

// Each reads one kind of message, throwing ProtocolError when it is not one.
void read_hello(const Message& message);
bool is_cancel(const Message& message);
Request read_request(const Message& message);
// Throws the failure that a failure message carries, as its own type.
link::ExchangeResult read_answer(const Message& message);

// Cuts a stream into messages as its bytes arrive.
class MessageParser {
 public:
  void feed(std::string_view bytes);
  // The next whole message, if one has arrived. Throws ProtocolError on a
  // header that is too long or malformed, or a length beyond the bounds.
  std::optional<Message> next();
  // Whether bytes of a message not yet whole are held.
  bool holds_bytes() const { return buffer_.size() > start_; }
  // How many bytes may be fed before the next message is surely whole or
  // found malformed: so much and no more need be read ahead.
  std::size_t room() const;

 private:
  std::string buffer_;
  std::size_t start_ = 0;
};

}  // namespace quorlin::bridge
