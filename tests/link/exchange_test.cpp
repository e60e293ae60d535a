#include "link/exchange.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "kernel/recording_kernel.h"
#include "link/codec.h"

namespace quorlin::link {
namespace {

using kernel::RecordingKernel;
using kernel::View;
using kernel::WaitOutcome;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

const std::vector<std::string> kAcquire = {
    "create_mapping(Creatures Village_mem, 1048600)",
    "map_view(#1)",
    "create_event(Creatures Village_request, auto)",
    "create_event(Creatures Village_result, auto)",
};

const std::vector<std::string> kRelease = {"close(#3)", "close(#2)", "unmap_view(block)",
                                           "close(#1)"};

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

WaitOutcome game_answers(View block, const char* reply) {
  std::memcpy(block.address + kHeaderSize, reply, std::strlen(reply) + 1);
  return WaitOutcome::kSignalled;
}

TEST(Exchange, MakesExactlyTheCallsOfOneExchangeInOrder) {
  RecordingKernel kernel;
  kernel.on_wait = [](View block) { return game_answers(block, "42"); };
  const ExchangeResult result = exchange(kernel, kGameNames, "outv 42");
  EXPECT_EQ(result.reply, "42");
  EXPECT_TRUE(result.answered());
  EXPECT_THAT(
      kernel.calls(),
      ElementsAreArray(joined(
          {kAcquire, {"reset_event(#3)", "pulse_event(#2)", "wait(#3, 5000ms)"}, kRelease})));
  EXPECT_EQ(kernel.open_handles(), 0);
  EXPECT_EQ(kernel.mapped_views(), 0);
}

TEST(Exchange, WithoutAnAnswerReturnsTheRequestAsWritten) {
  RecordingKernel kernel;
  const ExchangeResult result = exchange(kernel, kGameNames, std::string("hello\0tail", 10));
  EXPECT_EQ(result.reply, "hello");
  EXPECT_EQ(result.outcome, WaitOutcome::kTimedOut);
  EXPECT_FALSE(result.answered());
}

TEST(Exchange, EmptyCommandIsSentAsASingleZero) {
  RecordingKernel kernel;
  kernel.block()[kHeaderSize] = 'x';
  kernel.block()[kHeaderSize + 1] = 'y';
  EXPECT_EQ(exchange(kernel, kGameNames, "").reply, "");
  EXPECT_EQ(kernel.block()[kHeaderSize], 0);
  EXPECT_EQ(kernel.block()[kHeaderSize + 1], 'y');
}

TEST(Exchange, TheGameSeesTheWholeRequestBeforeThePulse) {
  RecordingKernel kernel;
  std::string seen;
  kernel.on_wait = [&](View block) {
    seen = read_reply(block);
    return game_answers(block, "done");
  };
  exchange(kernel, kGameNames, "setv va00 1");
  EXPECT_EQ(seen, "setv va00 1");
}

struct FailureCase {
  const char* name;
  const char* operation;
  int occurrence;
  std::vector<std::string> calls;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class ExchangeFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ExchangeFailure, ThrowsAfterReleasingWhatItAcquiredInReverseOrder) {
  const FailureCase& c = GetParam();
  RecordingKernel kernel;
  kernel.fail_on(c.operation, c.occurrence);
  EXPECT_THROW(exchange(kernel, kGameNames, "outs \"x\""), kernel::KernelError);
  EXPECT_THAT(kernel.calls(), ElementsAreArray(c.calls));
  EXPECT_EQ(kernel.open_handles(), 0);
  EXPECT_EQ(kernel.mapped_views(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExchangeFailure,
    ::testing::Values(FailureCase{"mapping", "create_mapping", 1, {kAcquire[0]}},
                      FailureCase{"view", "map_view", 1, {kAcquire[0], kAcquire[1], "close(#1)"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Exchange, CommandTooLongIsRefusedBeforeAnyByteAndReleasesAll) {
  RecordingKernel kernel(4096);
  std::vector<unsigned char> before = kernel.block();
  EXPECT_THROW(exchange(kernel, kGameNames, std::string(4072, 'x')), CommandTooLong);
  EXPECT_EQ(kernel.block(), before);
  EXPECT_THAT(kernel.calls(), ElementsAreArray(joined({kAcquire, kRelease})));
}

struct EventFailureCase {
  const char* name;
  int occurrence;  // 1 = request event, 2 = result event
  std::vector<std::string> rest;
  WaitOutcome outcome;
};

void PrintTo(const EventFailureCase& c, std::ostream* out) { *out << c.name; }

class ExchangeEventFailure : public ::testing::TestWithParam<EventFailureCase> {};

TEST_P(ExchangeEventFailure, GoesOnWithANullHandleAndSaysWhy) {
  const EventFailureCase& c = GetParam();
  RecordingKernel kernel;
  kernel.fail_on("create_event", c.occurrence);
  const ExchangeResult result = exchange(kernel, kGameNames, "outs \"x\"");
  EXPECT_EQ(result.reply, "outs \"x\"");
  EXPECT_EQ(result.outcome, c.outcome);
  EXPECT_THAT(result.event_error, HasSubstr("test failure"));
  EXPECT_THAT(kernel.calls(), ElementsAreArray(joined({kAcquire, c.rest})));
  EXPECT_EQ(kernel.open_handles(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExchangeEventFailure,
    ::testing::Values(EventFailureCase{"request",
                                       1,
                                       {"reset_event(#2)", "pulse_event(#0)", "wait(#2, 5000ms)",
                                        "close(#2)", "close(#0)", "unmap_view(block)", "close(#1)"},
                                       WaitOutcome::kTimedOut},
                      EventFailureCase{"result",
                                       2,
                                       {"reset_event(#0)", "pulse_event(#2)", "wait(#0, 5000ms)",
                                        "close(#0)", "close(#2)", "unmap_view(block)", "close(#1)"},
                                       WaitOutcome::kFailed}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Exchange, TwoCallsShareNoHandle) {
  RecordingKernel kernel;
  exchange(kernel, kGameNames, "a");
  exchange(kernel, kGameNames, "b");
  const auto& calls = kernel.calls();
  ASSERT_EQ(calls.size(), 22u);
  EXPECT_EQ(calls[11], "create_mapping(Creatures Village_mem, 1048600)");
  EXPECT_EQ(calls[12], "map_view(#4)");
  EXPECT_EQ(calls.back(), "close(#4)");
}

}  // namespace
}  // namespace quorlin::link
