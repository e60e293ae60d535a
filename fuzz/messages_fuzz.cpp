// The bridge's messages over any bytes, in both directions: the bridge's
// reader of requests and the client's reader of answers, fed in pieces of
// any size. Each must take a message or refuse it with its own errors, never
// crash or hold more than one message's bound; a request read must read the
// same again once written.

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bridge/messages.h"

namespace {

using namespace quorlin;

void check(bool holds) {
  if (!holds) {
    std::abort();
  }
}

void take(const bridge::Message& message) {
  try {
    if (!bridge::is_cancel(message)) {
      const bridge::Request request = bridge::read_request(message);
      bridge::MessageParser again;
      again.feed(bridge::request_message(request));
      const std::optional<bridge::Message> written = again.next();
      check(written.has_value() && !again.holds_bytes());
      const bridge::Request read = bridge::read_request(*written);
      check(read.text == request.text && read.limit == request.limit &&
            read.late_until == request.late_until);
    }
  } catch (const bridge::ProtocolError&) {
  }
  try {
    bridge::read_hello(message);
  } catch (const bridge::ProtocolError&) {
  }
  try {
    const link::ExchangeResult result = bridge::read_answer(message);
    check(result.late_notice.size() + result.no_answer_reason.size() + result.binary_reply.size() +
              result.reply.size() ==
          message.payload.size());
    // What was read writes back as a message that reads the same; its numbers
    // may be spelled otherwise ("00" for 0).
    bridge::MessageParser again;
    again.feed(bridge::result_message(result));
    const std::optional<bridge::Message> written = again.next();
    check(written.has_value() && written->payload == message.payload && !again.holds_bytes());
    const link::ExchangeResult reread = bridge::read_answer(*written);
    check(reread.outcome == result.outcome && reread.reply == result.reply &&
          reread.late_notice == result.late_notice &&
          reread.no_answer_reason == result.no_answer_reason &&
          reread.binary_reply == result.binary_reply &&
          reread.unknown_result_code == result.unknown_result_code);
  } catch (const std::runtime_error&) {
    // A protocol error, or the failure that a failure message carries.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  // The first byte says how the rest is cut into the pieces that arrive.
  const std::size_t piece = data[0] % 16 + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  bridge::MessageParser parser;
  try {
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      const std::size_t room = parser.room();
      const std::string_view next = bytes.substr(at, piece);
      check(room > 0);
      parser.feed(next.substr(0, room));
      while (const std::optional<bridge::Message> message = parser.next()) {
        take(*message);
      }
    }
  } catch (const bridge::ProtocolError&) {
  }
  return 0;
}
