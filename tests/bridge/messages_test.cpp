#include "bridge/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/kernel.h"
#include "link/codec.h"

namespace quorlin::bridge {
namespace {

using kernel::WaitOutcome;
using std::chrono::milliseconds;

// Every message that arrives one byte at a time comes out whole, in order.
std::vector<Message> parsed_byte_by_byte(const std::string& stream) {
  MessageParser parser;
  std::vector<Message> messages;
  for (const char c : stream) {
    parser.feed(std::string_view(&c, 1));
    while (std::optional<Message> message = parser.next()) {
      messages.push_back(std::move(*message));
    }
  }
  return messages;
}

TEST(Messages, EveryKindCrossesAStreamCutAnywhere) {
  const std::string high("outs \"\xe9\0\n\xff\"", 11);
  const std::string stream = hello_message() + request_message({high, milliseconds(5000), 0}) +
                             cancel_message() +
                             request_message({"", milliseconds(0), 1234567890123});
  const std::vector<Message> messages = parsed_byte_by_byte(stream);
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_NO_THROW(read_hello(messages[0]));
  const Request first = read_request(messages[1]);
  EXPECT_EQ(first.text, high);
  EXPECT_EQ(first.limit, milliseconds(5000));
  EXPECT_EQ(first.late_until, 0);
  EXPECT_TRUE(is_cancel(messages[2]));
  EXPECT_FALSE(is_cancel(messages[1]));
  const Request second = read_request(messages[3]);
  EXPECT_EQ(second.text, "");
  EXPECT_EQ(second.late_until, 1234567890123);
}

struct OutcomeCase {
  const char* name;
  link::Outcome outcome;
  std::string reply;
  std::string late_notice;
  std::string no_answer_reason = {};
  std::string binary_reply = {};
  std::uint32_t unknown_result_code = 0;
};

class AnswerMessages : public ::testing::TestWithParam<OutcomeCase> {};

// Every field of the result crosses, whatever the others hold.
TEST_P(AnswerMessages, GiveBackTheSameResult) {
  const OutcomeCase& c = GetParam();
  link::ExchangeResult sent;
  sent.outcome = c.outcome;
  sent.reply = c.reply;
  sent.late_notice = c.late_notice;
  sent.no_answer_reason = c.no_answer_reason;
  sent.binary_reply = c.binary_reply;
  sent.unknown_result_code = c.unknown_result_code;
  const std::vector<Message> messages = parsed_byte_by_byte(result_message(sent));
  ASSERT_EQ(messages.size(), 1u);
  const link::ExchangeResult got = read_answer(messages[0]);
  EXPECT_EQ(got.outcome, c.outcome);
  EXPECT_EQ(got.reply, c.reply);
  EXPECT_EQ(got.late_notice, c.late_notice);
  EXPECT_EQ(got.no_answer_reason, c.no_answer_reason);
  EXPECT_EQ(got.binary_reply, c.binary_reply);
  EXPECT_EQ(got.unknown_result_code, c.unknown_result_code);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerMessages,
    ::testing::Values(
        OutcomeCase{"answered", link::Outcome::kAnswered, "hello\n", ""},
        OutcomeCase{"answered_after_a_late_one", link::Outcome::kAnswered, "42",
                    "the game's late answer to an earlier command came first"},
        OutcomeCase{"no_answer_shows_the_block", link::Outcome::kNoAnswer, "outv 1", ""},
        OutcomeCase{"interrupted", link::Outcome::kInterrupted, "", "waited 12 ms"},
        OutcomeCase{"game_error", link::Outcome::kGameError, "Error: frob", ""},
        OutcomeCase{"high_bytes_and_zero", link::Outcome::kAnswered, std::string("\xe9\0\xff", 3),
                    ""},
        OutcomeCase{"the_game_closed", link::Outcome::kNoAnswer, "outv 1", "",
                    "the game closed while it had your command"},
        OutcomeCase{"a_binary_reply", link::Outcome::kAnswered, "a", "", "",
                    std::string("a\0b\xff", 4)},
        OutcomeCase{"an_unknown_result_code", link::Outcome::kGameError, "7", "waited 3 ms", "", "",
                    0xFFFFFFFF},
        OutcomeCase{"every_piece", link::Outcome::kNoAnswer, "r", "n", "why", "b\0", 2}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

template <typename Error>
void expect_thrown_as(Failure failure) {
  const std::vector<Message> messages =
      parsed_byte_by_byte(failure_message(failure, "what happened"));
  ASSERT_EQ(messages.size(), 1u);
  try {
    read_answer(messages[0]);
    ADD_FAILURE() << "nothing was thrown";
  } catch (const Error& error) {
    EXPECT_NE(std::string(error.what()).find("what happened"), std::string::npos);
  }
}

TEST(Messages, AFailureIsThrownAsWhatTheExchangeThrew) {
  expect_thrown_as<kernel::KernelError>(Failure::kKernel);
  expect_thrown_as<link::CommandTooLong>(Failure::kCommandTooLong);
  expect_thrown_as<link::CommandHasZeroByte>(Failure::kZeroByte);
  expect_thrown_as<link::TurnTaken>(Failure::kTurnTaken);
  expect_thrown_as<ProtocolError>(Failure::kRequest);
  expect_thrown_as<std::runtime_error>(Failure::kOther);
}

struct BadCase {
  const char* name;
  std::string stream;
};

class BadStreams : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadStreams, AreRefused) {
  MessageParser parser;
  parser.feed(GetParam().stream);
  EXPECT_THROW(
      {
        while (std::optional<Message> message = parser.next()) {
          if (message->words.front() == "exchange") {
            read_request(*message);
          } else {
            read_answer(*message);
          }
        }
      },
      ProtocolError);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadStreams,
    ::testing::Values(
        BadCase{"header_without_end", std::string(200, 'a')},
        BadCase{"header_too_long", std::string(170, 'a') + " 0\n"},
        BadCase{"no_length", "cancel\n"}, BadCase{"capital_letters", "EXCHANGE 1 0 0\n"},
        BadCase{"two_spaces", "exchange  1 0 0\n"}, BadCase{"negative_length", "cancel -1\n"},
        BadCase{"length_beyond_a_block", "answered 0 0 0 0 99999999\n"},
        BadCase{"limit_beyond_bounds", "exchange 600001 0 0\n"},
        BadCase{"exchange_short_of_words", "exchange 5000 0\n"},
        BadCase{"notice_longer_than_payload", "answered 5 0 0 0 2\nab"},
        BadCase{"pieces_longer_than_payload", "answered 1 1 1 0 2\nab"},
        BadCase{"an_answer_of_the_first_version", "answered 0 2\nab"},
        BadCase{"result_code_beyond_a_word", "game-error 0 0 0 4294967296 0\n"},
        BadCase{"failure_as_an_unknown_code", "game-error 0 0 0 1 0\n"},
        BadCase{"answered_with_an_unknown_code", "answered 0 0 0 5 0\n"},
        BadCase{"unknown_answer", "maybe 0\n"}, BadCase{"unknown_failure", "failure lost 2\nab"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Messages, AHelloOfAnotherVersionOrProgramIsRefused) {
  for (const char* stream : {"quorlin-bridge 1 0\n", "quorlin-bridge 3 0\n", "something 2 0\n"}) {
    MessageParser parser;
    parser.feed(stream);
    const std::optional<Message> message = parser.next();
    ASSERT_TRUE(message);
    EXPECT_THROW(read_hello(*message), ProtocolError) << stream;
  }
}

}  // namespace
}  // namespace quorlin::bridge
