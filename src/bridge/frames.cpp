#include "bridge/frames.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "kernel/kernel.h"
#include "link/codec.h"

namespace quorlin::bridge {
namespace {

// A header is a few short words; anything longer is not ours.
constexpr std::size_t kLongestHeader = 160;
// A reply fills at most the block, and so does a binary one; a notice and
// a reason are a few sentences.
constexpr std::size_t kLongestPayload = 2 * std::size_t{link::kBlockSize} + 65'536;

// Searched by kind when writing and by word when reading, so both directions share one table. A
// word here may use only the characters is_word_character accepts, or split_header would reject
// the frame.
constexpr std::array<std::pair<Failure, std::string_view>, 6> kFailureWords{{
    {Failure::kKernel, "kernel"},
    {Failure::kCommandTooLong, "command-too-long"},
    {Failure::kZeroByte, "zero-byte"},
    {Failure::kTurnTaken, "turn-taken"},
    {Failure::kRequest, "request"},
    {Failure::kOther, "other"},
}};

// The outcome's word is also the verb of the answer frame, so it must differ from "failure", which
// read_answer tests first.
constexpr std::array<std::pair<link::Outcome, std::string_view>, 4> kOutcomeWords{{
    {link::Outcome::kAnswered, "answered"},
    {link::Outcome::kNoAnswer, "no-answer"},
    {link::Outcome::kInterrupted, "interrupted"},
    {link::Outcome::kGameError, "game-error"},
}};

// The payload's length is added here, so callers pass a header without it: "cancel" with no
// payload becomes "cancel 0" and a line feed.
std::string frame(std::string header, std::string_view payload) {
  header += ' ';
  header += std::to_string(payload.size());
  header += '\n';
  header += payload;
  return header;
}

bool is_word_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// Returns at least one word or throws. An empty word is refused, which rules out an empty line, a
// space at either end and two spaces in a row.
std::vector<std::string> split_header(std::string_view line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    const std::string_view word = line.substr(at, end - at);
    if (word.empty() || !std::all_of(word.begin(), word.end(), is_word_character)) {
      throw ProtocolError("a frame's header is not words of this protocol");
    }
    words.emplace_back(word);
    if (end == line.size()) {
      return words;
    }
    at = end + 1;
  }
}

// The whole word must be a decimal number from 0 to `most`: "12a" stops early, "-5" is negative,
// and a value too large for 64 bits sets the error.
std::int64_t number(const std::string& word, std::int64_t most) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size() || value < 0 || value > most) {
    throw ProtocolError("a frame's number \"" + word + "\" is out of its bounds");
  }
  return value;
}

// `words` counts the verb but not the length, which next has already removed.
void expect(const Frame& frame, std::string_view verb, std::size_t words) {
  if (frame.words.size() != words || frame.words.front() != verb) {
    throw ProtocolError("expected a frame \"" + std::string(verb) + "\", got \"" +
                        frame.words.front() + "\"");
  }
}

// Lets the caller catch the same kind of exception as if the exchange had run in its own process.
[[noreturn]] void throw_failure(const std::string& word, const std::string& message) {
  const auto kind = std::find_if(kFailureWords.begin(), kFailureWords.end(),
                                 [&word](const auto& entry) { return entry.second == word; });
  if (kind == kFailureWords.end()) {
    throw ProtocolError("a failure of an unknown kind \"" + word + "\"");
  }
  switch (kind->first) {
    case Failure::kKernel:
      throw kernel::KernelError(message);
    case Failure::kCommandTooLong:
      throw link::CommandTooLong(message);
    case Failure::kZeroByte:
      throw link::CommandHasZeroByte(message);
    case Failure::kTurnTaken:
      throw link::TurnTaken(message);
    case Failure::kRequest:
      throw ProtocolError("the bridge did not understand our request: " + message);
    case Failure::kOther:
      // Has no type of its own, so it leaves the switch and becomes a plain runtime_error.
      break;
  }
  throw std::runtime_error(message);
}

}  // namespace

std::string hello_frame() {
  return frame(std::string(kHello) + ' ' + std::to_string(kProtocol), {});
}

std::string request_frame(const Request& request) {
  return frame("exchange " + std::to_string(request.limit.count()) + ' ' +
                   std::to_string(request.late_until),
               request.text);
}

std::string cancel_frame() { return frame("cancel", {}); }

// The header gives the lengths of the first three pieces and the result code; the reply needs no
// length, being whatever follows them. An answered exchange with only the reply "ok" and code 0
// has the header "answered 0 0 0 0 2". The order of the pieces must match read_answer.
std::string result_frame(const link::ExchangeResult& result) {
  const auto word =
      std::find_if(kOutcomeWords.begin(), kOutcomeWords.end(),
                   [&result](const auto& entry) { return entry.first == result.outcome; });
  return frame(std::string(word->second) + ' ' + std::to_string(result.late_notice.size()) + ' ' +
                   std::to_string(result.no_answer_reason.size()) + ' ' +
                   std::to_string(result.binary_reply.size()) + ' ' +
                   std::to_string(result.unknown_result_code),
               result.late_notice + result.no_answer_reason + result.binary_reply + result.reply);
}

std::string failure_frame(Failure failure, std::string_view message) {
  const auto word = std::find_if(kFailureWords.begin(), kFailureWords.end(),
                                 [failure](const auto& entry) { return entry.first == failure; });
  return frame("failure " + std::string(word->second), message);
}

void read_hello(const Frame& frame) {
  if (frame.words.size() != 2 || frame.words[0] != kHello) {
    throw ProtocolError("the program that was started is not the bridge");
  }
  // Compared as text, so the version word need not be a valid number to be reported in the
  // message.
  if (frame.words[1] != std::to_string(kProtocol)) {
    throw ProtocolError("the bridge speaks version " + frame.words[1] +
                        " of its protocol, and this program version " + std::to_string(kProtocol));
  }
}

bool is_cancel(const Frame& frame) { return frame.words.size() == 1 && frame.words[0] == "cancel"; }

Request read_request(const Frame& frame) {
  expect(frame, "exchange", 3);
  Request request;
  // The bound is checked before the number becomes a duration, so a request can't ask for a longer
  // wait than kLongestLimit.
  request.limit = std::chrono::milliseconds(number(frame.words[1], kLongestLimit.count()));
  request.late_until = number(frame.words[2], INT64_MAX);
  request.text = frame.payload;
  return request;
}

link::ExchangeResult read_answer(const Frame& frame) {
  const std::string& verb = frame.words.front();
  if (verb == "failure" && frame.words.size() == 2) {
    throw_failure(frame.words[1], frame.payload);
  }
  const auto outcome = std::find_if(kOutcomeWords.begin(), kOutcomeWords.end(),
                                    [&verb](const auto& entry) { return entry.second == verb; });
  if (frame.words.size() != 5 || outcome == kOutcomeWords.end()) {
    throw ProtocolError("expected an answer, got a frame \"" + verb + "\"");
  }
  link::ExchangeResult result;
  result.outcome = outcome->first;
  std::size_t at = 0;
  // Each piece's length, bounded by what is left of the payload.
  const auto piece = [&frame, &at](const std::string& word) {
    const auto length = static_cast<std::size_t>(
        number(word, static_cast<std::int64_t>(frame.payload.size() - at)));
    std::string taken = frame.payload.substr(at, length);
    at += length;
    return taken;
  };
  result.late_notice = piece(frame.words[1]);
  result.no_answer_reason = piece(frame.words[2]);
  result.binary_reply = piece(frame.words[3]);
  result.unknown_result_code = static_cast<std::uint32_t>(number(frame.words[4], UINT32_MAX));
  // 1 is failure, a code of its own; and a command not known to have worked
  // was never answered as one that did.
  if (result.unknown_result_code == 1 ||
      (result.unknown_result_code != 0 && result.outcome == link::Outcome::kAnswered)) {
    throw ProtocolError("the bridge answered \"" + verb + "\" with the result code " +
                        frame.words[4] + ", which its protocol does not allow");
  }
  result.reply = frame.payload.substr(at);
  return result;
}

void FrameParser::feed(std::string_view bytes) {
  // What was read is dropped now and then, not at every frame.
  if (start_ > 0 && start_ >= buffer_.size() / 2) {
    // Waiting until at least half the buffer has been read keeps the moving of unread bytes in
    // proportion to the bytes received.
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_.append(bytes);
}

// How many bytes the unread part may still grow before it reaches the size of the longest frame.
// It is 0 once that size is reached or passed, as the min keeps the subtraction from wrapping.
std::size_t FrameParser::room() const {
  constexpr std::size_t kLongestFrame = kLongestHeader + 1 + kLongestPayload;
  return kLongestFrame - std::min(kLongestFrame, buffer_.size() - start_);
}

// Takes one whole frame, or nothing when more bytes are needed. `start_` moves only when a frame
// is returned, so an incomplete frame is parsed again from its header next time, and a bad one
// throws again.
std::optional<Frame> FrameParser::next() {
  const std::size_t line_end = buffer_.find('\n', start_);
  if (line_end == std::string::npos) {
    // Without this, input that never sends a line feed would be buffered without end.
    if (buffer_.size() - start_ > kLongestHeader) {
      throw ProtocolError("a frame's header is longer than this protocol's");
    }
    return std::nullopt;
  }
  if (line_end - start_ > kLongestHeader) {
    throw ProtocolError("a frame's header is longer than this protocol's");
  }
  std::vector<std::string> words =
      split_header(std::string_view(buffer_).substr(start_, line_end - start_));
  // One word for the verb and one for the length: this is why the readers may use words.front()
  // without checking.
  if (words.size() < 2) {
    throw ProtocolError("a frame's header has no length");
  }
  const auto length =
      static_cast<std::size_t>(number(words.back(), static_cast<std::int64_t>(kLongestPayload)));
  // The length was bounded above, so a false header can't make the parser wait for more than
  // kLongestPayload bytes.
  if (buffer_.size() - (line_end + 1) < length) {
    return std::nullopt;
  }
  words.pop_back();
  // The payload is copied out, so the frame stays valid when a later feed erases or reallocates
  // the buffer.
  Frame frame{std::move(words), buffer_.substr(line_end + 1, length)};
  start_ = line_end + 1 + length;
  return frame;
}

}  // namespace quorlin::bridge
