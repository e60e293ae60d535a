#include "bridge/messages.h"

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

constexpr std::array<std::pair<Failure, std::string_view>, 6> kFailureWords{{
    {Failure::kKernel, "kernel"},
    {Failure::kCommandTooLong, "command-too-long"},
    {Failure::kZeroByte, "zero-byte"},
    {Failure::kTurnTaken, "turn-taken"},
    {Failure::kRequest, "request"},
    {Failure::kOther, "other"},
}};

constexpr std::array<std::pair<link::Outcome, std::string_view>, 4> kOutcomeWords{{
    {link::Outcome::kAnswered, "answered"},
    {link::Outcome::kNoAnswer, "no-answer"},
    {link::Outcome::kInterrupted, "interrupted"},
    {link::Outcome::kGameError, "game-error"},
}};

std::string encoded(std::string header, std::string_view payload) {
  header += ' ';
  header += std::to_string(payload.size());
  header += '\n';
  header += payload;
  return header;
}

bool is_word_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

std::vector<std::string> split_header(std::string_view line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    const std::string_view word = line.substr(at, end - at);
    if (word.empty() || !std::all_of(word.begin(), word.end(), is_word_character)) {
      throw ProtocolError("a message's header is not words of this protocol");
    }
    words.emplace_back(word);
    if (end == line.size()) {
      return words;
    }
    at = end + 1;
  }
}

std::int64_t number(const std::string& word, std::int64_t most) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size() || value < 0 || value > most) {
    throw ProtocolError("a message's number \"" + word + "\" is out of its bounds");
  }
  return value;
}

void expect(const Message& message, std::string_view verb, std::size_t words) {
  if (message.words.size() != words || message.words.front() != verb) {
    throw ProtocolError("expected a message \"" + std::string(verb) + "\", got \"" +
                        message.words.front() + "\"");
  }
}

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
      break;
  }
  throw std::runtime_error(message);
}

}  // namespace

std::string hello_message() {
  return encoded(std::string(kHello) + ' ' + std::to_string(kProtocol), {});
}

std::string request_message(const Request& request) {
  return encoded("exchange " + std::to_string(request.limit.count()) + ' ' +
                     std::to_string(request.late_until),
                 request.text);
}

std::string cancel_message() { return encoded("cancel", {}); }

std::string result_message(const link::ExchangeResult& result) {
  const auto word =
      std::find_if(kOutcomeWords.begin(), kOutcomeWords.end(),
                   [&result](const auto& entry) { return entry.first == result.outcome; });
  return encoded(std::string(word->second) + ' ' + std::to_string(result.late_notice.size()) + ' ' +
                     std::to_string(result.no_answer_reason.size()) + ' ' +
                     std::to_string(result.binary_reply.size()) + ' ' +
                     std::to_string(result.unknown_result_code),
                 result.late_notice + result.no_answer_reason + result.binary_reply + result.reply);
}

std::string failure_message(Failure failure, std::string_view message) {
  const auto word = std::find_if(kFailureWords.begin(), kFailureWords.end(),
                                 [failure](const auto& entry) { return entry.first == failure; });
  return encoded("failure " + std::string(word->second), message);
}

void read_hello(const Message& message) {
  if (message.words.size() != 2 || message.words[0] != kHello) {
    throw ProtocolError("the program that was started is not the bridge");
  }
  if (message.words[1] != std::to_string(kProtocol)) {
    throw ProtocolError("the bridge speaks version " + message.words[1] +
                        " of its protocol, and this program version " + std::to_string(kProtocol));
  }
}

bool is_cancel(const Message& message) {
  return message.words.size() == 1 && message.words[0] == "cancel";
}

Request read_request(const Message& message) {
  expect(message, "exchange", 3);
  Request request;
  request.limit = std::chrono::milliseconds(number(message.words[1], kLongestLimit.count()));
  request.late_until = number(message.words[2], INT64_MAX);
  request.text = message.payload;
  return request;
}

link::ExchangeResult read_answer(const Message& message) {
  const std::string& verb = message.words.front();
  if (verb == "failure" && message.words.size() == 2) {
    throw_failure(message.words[1], message.payload);
  }
  const auto outcome = std::find_if(kOutcomeWords.begin(), kOutcomeWords.end(),
                                    [&verb](const auto& entry) { return entry.second == verb; });
  if (message.words.size() != 5 || outcome == kOutcomeWords.end()) {
    throw ProtocolError("expected an answer, got a message \"" + verb + "\"");
  }
  link::ExchangeResult result;
  result.outcome = outcome->first;
  std::size_t at = 0;
  // Each piece's length, bounded by what is left of the payload.
  const auto piece = [&message, &at](const std::string& word) {
    const auto length = static_cast<std::size_t>(
        number(word, static_cast<std::int64_t>(message.payload.size() - at)));
    std::string taken = message.payload.substr(at, length);
    at += length;
    return taken;
  };
  result.late_notice = piece(message.words[1]);
  result.no_answer_reason = piece(message.words[2]);
  result.binary_reply = piece(message.words[3]);
  result.unknown_result_code = static_cast<std::uint32_t>(number(message.words[4], UINT32_MAX));
  // 1 is failure, a code of its own; and a command not known to have worked
  // was never answered as one that did.
  if (result.unknown_result_code == 1 ||
      (result.unknown_result_code != 0 && result.outcome == link::Outcome::kAnswered)) {
    throw ProtocolError("the bridge answered \"" + verb + "\" with the result code " +
                        message.words[4] + ", which its protocol does not allow");
  }
  result.reply = message.payload.substr(at);
  return result;
}

void MessageParser::feed(std::string_view bytes) {
  // What was read is dropped now and then, not at every message.
  if (start_ > 0 && start_ >= buffer_.size() / 2) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_.append(bytes);
}

std::size_t MessageParser::room() const {
  constexpr std::size_t kLongestMessage = kLongestHeader + 1 + kLongestPayload;
  return kLongestMessage - std::min(kLongestMessage, buffer_.size() - start_);
}

std::optional<Message> MessageParser::next() {
  const std::size_t line_end = buffer_.find('\n', start_);
  if (line_end == std::string::npos) {
    if (buffer_.size() - start_ > kLongestHeader) {
      throw ProtocolError("a message's header is longer than this protocol's");
    }
    return std::nullopt;
  }
  if (line_end - start_ > kLongestHeader) {
    throw ProtocolError("a message's header is longer than this protocol's");
  }
  std::vector<std::string> words =
      split_header(std::string_view(buffer_).substr(start_, line_end - start_));
  if (words.size() < 2) {
    throw ProtocolError("a message's header has no length");
  }
  const auto length =
      static_cast<std::size_t>(number(words.back(), static_cast<std::int64_t>(kLongestPayload)));
  if (buffer_.size() - (line_end + 1) < length) {
    return std::nullopt;
  }
  words.pop_back();
  Message message{std::move(words), buffer_.substr(line_end + 1, length)};
  start_ = line_end + 1 + length;
  return message;
}

}  // namespace quorlin::bridge
