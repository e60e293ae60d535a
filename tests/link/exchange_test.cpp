/*
 * Runs the exchange against a recording kernel that keeps the block in memory and lists the calls
 * made to it. A test plays the game through on_wait, which gets the block while the exchange waits
 * for its answer, and then checks the outcome, the block's bytes, the notes left and the order of
 * calls. An exchange opens its objects, takes its turn, deals with a late answer to an earlier
 * command, sends, waits, and releases in reverse. Much of the rest is about stopping before
 * anything is sent when the answer could not be heard.
 */
#include "link/exchange.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "kernel/recording_kernel.h"
#include "link/codec.h"
#include "link/engine_header.h"

namespace quorlin::link {
namespace {

using kernel::RecordingKernel;
using kernel::View;
using kernel::WaitOutcome;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Handles are numbered as they are given out: #1 the mapping, #2 the turn, #3 the request event,
// #4 the result event. The turn comes before the view, so the block is not touched while another
// program is using it.
const std::vector<std::string> kAcquire = {
    "create_mapping(Creatures Village_mem, 1048600)",
    "take_turn(Creatures Village_mutex, 16000ms)",
    "map_view(#1)",
    "create_event(Creatures Village_request, auto)",
    "create_event(Creatures Village_result, auto)",
    "keep_waiter_slot(#4)",
};

const std::vector<std::string> kLookForALateAnswer = {
    "take_note(Quorlin late answer for Creatures Village_mem)"};

// The reverse of the order above. The turn, #2, is given back after the events are closed and the
// view is gone, so the next program does not start while this one still has the block mapped.
const std::vector<std::string> kRelease = {"close(#4)", "close(#3)", "unmap_view(block)",
                                           "close(#2)", "close(#1)"};

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// Stands for the game's answer. The copy includes the final 0, without which the rest of a longer
// request would be read as part of the reply. The text must fit the block.
WaitOutcome game_answers(View block, const char* reply) {
  std::memcpy(block.address + kHeaderSize, reply, std::strlen(reply) + 1);
  return WaitOutcome::kSignalled;
}

TEST(Exchange, MakesExactlyTheCallsOfOneExchangeInOrder) {
  RecordingKernel kernel;
  kernel.on_wait = [](View block) { return game_answers(block, "42"); };
  const ExchangeResult result = exchange(kernel.system(), kGameNames, "outv 42");
  EXPECT_EQ(result.reply, "42");
  EXPECT_TRUE(result.answered());
  EXPECT_THAT(kernel.calls(),
              ElementsAreArray(joined({kAcquire,
                                       kLookForALateAnswer,
                                       {"reset_event(#4)", "pulse_event(#3)", "wait(#4, 5000ms)"},
                                       kRelease})));
  EXPECT_EQ(kernel.open_handles(), 0);
  EXPECT_EQ(kernel.mapped_views(), 0);
}

TEST(Exchange, WithoutAnAnswerReturnsTheRequestAsWritten) {
  RecordingKernel kernel;
  // With no on_wait set nobody writes an answer, so the reply is the request still lying in the
  // block.
  const ExchangeResult result = exchange(kernel.system(), kGameNames, "hello");
  EXPECT_EQ(result.reply, "hello");
  EXPECT_EQ(result.outcome, Outcome::kNoAnswer);
  EXPECT_FALSE(result.answered());
}

TEST(Exchange, EmptyCommandIsSentAsASingleZero) {
  RecordingKernel kernel;
  // Two marker bytes: the first must become the terminating 0, and the second must survive, which
  // shows that an empty command writes one byte.
  kernel.block()[kHeaderSize] = 'x';
  kernel.block()[kHeaderSize + 1] = 'y';
  EXPECT_EQ(exchange(kernel.system(), kGameNames, "").reply, "");
  EXPECT_EQ(kernel.block()[kHeaderSize], 0);
  EXPECT_EQ(kernel.block()[kHeaderSize + 1], 'y');
}

TEST(Exchange, TheGameSeesTheWholeRequestBeforeThePulse) {
  RecordingKernel kernel;
  std::string seen;
  kernel.on_wait = [&](View block) {
    // Read before game_answers writes its reply over the same bytes.
    seen = read_reply(block);
    return game_answers(block, "done");
  };
  exchange(kernel.system(), kGameNames, "setv va00 1");
  EXPECT_EQ(seen, "setv va00 1");
}

// One kernel call made to fail: operation is its name and occurrence which call of that name,
// counted from 1. calls is the full list expected, in which the failing call itself appears.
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
  EXPECT_THROW(exchange(kernel.system(), kGameNames, "outs \"x\""), kernel::KernelError);
  EXPECT_THAT(kernel.calls(), ElementsAreArray(c.calls));
  EXPECT_EQ(kernel.open_handles(), 0);
  EXPECT_EQ(kernel.mapped_views(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExchangeFailure,
    ::testing::Values(FailureCase{"mapping", "create_mapping", 1, {kAcquire[0]}},
                      FailureCase{
                          "view",
                          "map_view",
                          1,
                          {kAcquire[0], kAcquire[1], kAcquire[2], "close(#2)", "close(#1)"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Exchange, CommandTooLongIsRefusedBeforeAnyByteAndReleasesAll) {
  RecordingKernel kernel(4096);
  std::vector<unsigned char> before = kernel.block();
  // 4096 less 25 allows 4071 characters, so 4072 is one too many.
  EXPECT_THROW(exchange(kernel.system(), kGameNames, std::string(4072, 'x')), CommandTooLong);
  EXPECT_EQ(kernel.block(), before);
  // The mapping is still asked for with 1048600, as the smaller size is the block's own. No
  // take_note appears, so the length is checked before a late answer is looked for.
  EXPECT_THAT(kernel.calls(), ElementsAreArray(joined({kAcquire, kRelease})));
}

// Without both events nothing is sent: the game would run a command whose
// answer nobody could hear.
TEST(Exchange, AnEventThatCannotBeOpenedStopsItBeforeAnythingIsSent) {
  // The request event is the first create_event call and the result event the second.
  for (const int occurrence : {1, 2}) {
    SCOPED_TRACE(occurrence == 1 ? "request" : "result");
    RecordingKernel kernel;
    // A marker where the command would begin; if it is still there afterwards, no request was
    // written.
    kernel.block()[kHeaderSize] = 'x';
    kernel.fail_on("create_event", occurrence);
    try {
      exchange(kernel.system(), kGameNames, "addv va00 1");
      ADD_FAILURE() << "the exchange went on";
    } catch (const kernel::KernelError& error) {
      EXPECT_THAT(error.what(), HasSubstr("test failure"));
    }
    EXPECT_EQ(kernel.block()[kHeaderSize], 'x') << "the request was written";
    EXPECT_THAT(kernel.calls(), ::testing::Not(::testing::Contains(HasSubstr("pulse_event"))));
    EXPECT_EQ(kernel.open_handles(), 0);
  }
}

TEST(Exchange, NoPlaceToWaitForTheAnswerStopsItBeforeAnythingIsSent) {
  RecordingKernel kernel;
  kernel.block()[kHeaderSize] = 'x';
  // The waiting place is reserved ahead of the write, so running out of places stops the exchange
  // while the game still knows nothing of the command.
  kernel.fail_on("keep_waiter_slot");
  try {
    exchange(kernel.system(), kGameNames, "setv va00 5");
    ADD_FAILURE() << "the exchange went on";
  } catch (const kernel::KernelError& error) {
    EXPECT_THAT(error.what(), HasSubstr("other programs hold every place to wait in it, so the "
                                        "command was not sent"));
  }
  EXPECT_EQ(kernel.block()[kHeaderSize], 'x') << "the request was written";
  EXPECT_THAT(kernel.calls(), ::testing::Not(::testing::Contains(HasSubstr("pulse_event"))));
  EXPECT_EQ(kernel.open_handles(), 0);
}

TEST(Exchange, TwoCallsShareNoHandle) {
  RecordingKernel kernel;
  kernel.on_wait = [](View block) { return game_answers(block, "ok"); };
  exchange(kernel.system(), kGameNames, "a");
  exchange(kernel.system(), kGameNames, "b");
  const auto& calls = kernel.calls();
  // One exchange makes 15 calls: 6 to acquire, 1 to look for a late answer, 3 to send and wait, 5
  // to release. The second therefore starts at index 15, with handles from #5 on. An answered
  // exchange leaves no note, so the second has no extra wait.
  ASSERT_EQ(calls.size(), 30u);
  EXPECT_EQ(calls[15], "create_mapping(Creatures Village_mem, 1048600)");
  EXPECT_EQ(calls[17], "map_view(#5)");
  EXPECT_EQ(calls.back(), "close(#5)");
}

TEST(Exchange, AZeroByteInsideIsRefusedWithItsPlaceBeforeAnything) {
  struct Case {
    std::string text;
    const char* place;
  };
  const Case cases[] = {
      {std::string("ab\0cd", 5), "line 1, column 3"},
      {std::string("outv 1\nou\0", 10), "line 2, column 3"},
      {std::string("\0", 1), "line 1, column 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    RecordingKernel kernel;
    try {
      exchange(kernel.system(), kGameNames, c.text);
      ADD_FAILURE() << "the command was taken";
    } catch (const CommandHasZeroByte& error) {
      EXPECT_THAT(error.what(), HasSubstr(std::string("a 0 byte at ") + c.place));
    }
    // No call at all was made, so the text is checked before the kernel is used.
    EXPECT_THAT(kernel.calls(), ::testing::IsEmpty());
  }
}

TEST(Exchange, WaitsForItsTurnAndSaysSoWhenAnotherProgramKeepsIt) {
  RecordingKernel kernel;
  const kernel::Handle block = kernel.create_mapping("Creatures Village_mem", kBlockSize);
  const kernel::Handle other =
      kernel.take_turn(turn_name(kGameNames), std::chrono::milliseconds(0));
  ASSERT_TRUE(other);
  try {
    exchange(kernel.system(), kGameNames, "outv 1");
    ADD_FAILURE() << "the exchange went on without its turn";
  } catch (const TurnTaken& error) {
    EXPECT_THAT(error.what(),
                HasSubstr("another program is still talking to the game: it has held the game's "
                          "lock \"Creatures Village_mutex\" for 16 seconds (another Quorlin "
                          "program, or another tool of the game)"));
  }
  EXPECT_THAT(kernel.calls(), ::testing::Not(::testing::Contains(HasSubstr("map_view"))))
      << "it went on to the block without its turn";
  kernel.close(other);
  kernel.close(block);
  // Once the turn is given back the same kernel serves an exchange normally, so the failed one
  // left nothing in the way.
  EXPECT_TRUE(exchange(kernel.system(), kGameNames, "outv 1").outcome == Outcome::kNoAnswer);
}

TEST(Exchange, AnInterruptWhileWaitingForTheTurnEndsItAsInterrupted) {
  RecordingKernel kernel;
  const kernel::Handle block = kernel.create_mapping("Creatures Village_mem", kBlockSize);
  const kernel::Handle other =
      kernel.take_turn(turn_name(kGameNames), std::chrono::milliseconds(0));
  // Set before the exchange begins, while the turn is held elsewhere, so the interrupt is noticed
  // before the block is mapped and nothing is sent.
  const std::atomic<bool> cancel{true};
  EXPECT_EQ(exchange(kernel.system(), kGameNames, "outv 1", kWaitLimit, &cancel).outcome,
            Outcome::kInterrupted);
  EXPECT_THAT(kernel.calls(), ::testing::Not(::testing::Contains(HasSubstr("map_view"))));
  kernel.close(other);
  kernel.close(block);
}

TEST(Exchange, ALateAnswerLandsAndIsDiscardedBeforeTheNextRequest) {
  RecordingKernel kernel;
  // Nobody answers this one, so it leaves a note that an answer may still come. The next exchange
  // finds the note and waits for that answer before it writes its own request.
  EXPECT_FALSE(exchange(kernel.system(), kGameNames, "outv 701").answered());
  EXPECT_EQ(kernel.notes().count(late_answer_note(kGameNames)), 1u)
      << "a game was there, so its answer may still come";
  std::vector<std::string> seen;
  kernel.on_wait = [&](View block) {
    seen.push_back(read_reply(block));
    // The first wait is the one for the late answer, where the block still holds "outv 701"; the
    // second follows the new request. Without the separate wait, "701" would be returned as the
    // answer to "outv 702".
    return game_answers(block, seen.size() == 1 ? "701" : "702");
  };
  const ExchangeResult next = exchange(kernel.system(), kGameNames, "outv 702");
  EXPECT_EQ(next.reply, "702");
  EXPECT_THAT(next.late_notice, HasSubstr("late answer to an earlier command came first and was "
                                          "discarded: \"701\""));
  EXPECT_EQ(seen, (std::vector<std::string>{"outv 701", "outv 702"}))
      << "the request goes out only after the late answer";
  // The second exchange took the old note, and having been answered it left no new one.
  EXPECT_TRUE(kernel.notes().empty());
}

TEST(NoteTime, IsANumberWithinOneLimitFromNow) {
  // With a limit of 5000 ms, a time 1200 ahead is kept, while a day ahead or the largest 64-bit
  // value is cut to 5000 ahead. A time equal to now has passed and gives nothing, as does a number
  // too big for 64 bits. One line end, LF or CR LF, may follow the digits; a second one or a
  // leading space makes the note unreadable.
  constexpr std::int64_t kNow = 1'700'000'000'000;
  const struct {
    std::string note;
    std::optional<std::int64_t> time;
  } cases[] = {
      {std::to_string(kNow + 1200), kNow + 1200},
      {std::to_string(kNow + 86'400'000), kNow + 5000},
      {"9223372036854775807", kNow + 5000},
      {std::to_string(kNow), std::nullopt},
      {"-9223372036854775808", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {std::to_string(kNow + 10) + "\n", kNow + 10},
      {std::to_string(kNow + 10) + "\r\n", kNow + 10},
      {std::to_string(kNow + 10) + "\n\n", std::nullopt},
      {"\n", std::nullopt},
      {" " + std::to_string(kNow + 10), std::nullopt},
      {"", std::nullopt},
      {"soon", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(note_time(c.note, kNow, kWaitLimit), c.time);
  }
}

TEST(Exchange, ANoteFarAheadCostsAtMostOneLimitAndIsToldTruthfully) {
  RecordingKernel kernel;
  kernel.keep_note(late_answer_note(kGameNames), "9223372036854775807");
  const ExchangeResult result = exchange(kernel.system(), kGameNames, "outv 1");
  // 5,000 ms, or a millisecond or so less, as the clock moved on.
  const std::string& notice = result.late_notice;
  ASSERT_EQ(notice.rfind("waited ", 0), 0u) << notice;
  EXPECT_THAT(notice, ::testing::EndsWith(" ms for the game's late answer to an earlier command; "
                                          "none came"));
  // "waited " is 7 characters long, so the figure runs from there to the first " ms". Accepting
  // "4,9" allows the clock to have moved by up to 100 ms.
  const std::string figure = notice.substr(7, notice.find(" ms") - 7);
  EXPECT_TRUE(figure == "5,000" || figure.rfind("4,9", 0) == 0) << notice;
}

TEST(Exchange, WithNoGameBeforeItNothingIsRemembered) {
  // No block existed before the exchange made its own, so there was no game that could still owe
  // an answer, and no note is kept.
  RecordingKernel kernel(RecordingKernel::kNoBlock);
  EXPECT_FALSE(exchange(kernel.system(), kGameNames, "outv 1").answered());
  EXPECT_TRUE(kernel.notes().empty());
}

TEST(Exchange, ACancelledWaitEndsAsInterruptedAndRemembersTheAnswer) {
  RecordingKernel kernel;
  // The turn is free here, so the exchange gets as far as its wait for the answer before it is
  // interrupted. The game may already have the command, which is why a note is kept.
  const std::atomic<bool> cancel{true};
  const ExchangeResult result =
      exchange(kernel.system(), kGameNames, "outv 1", kWaitLimit, &cancel);
  EXPECT_TRUE(result.interrupted());
  EXPECT_FALSE(result.answered());
  EXPECT_EQ(kernel.notes().count(late_answer_note(kGameNames)), 1u);
  EXPECT_EQ(kernel.open_handles(), 0);
}

// The engine's header, as the game leaves it in the block.
void game_header(View block, std::uint32_t process, std::uint32_t result, std::uint32_t size) {
  write_engine_header(block, EngineHeader{process, result, size, 1'048'576});
}

// A view straight onto the kernel's own storage, so a test can put a header there before the
// exchange starts.
View whole(RecordingKernel& kernel) { return View{kernel.block().data(), kernel.block().size()}; }

TEST(Exchange, TheHeadersResultCodeOneIsAGameError) {
  RecordingKernel kernel;
  kernel.on_wait = [](View block) {
    // 14 is the length of the error text without its final 0. The text is still handed back as the
    // reply, next to the outcome.
    game_header(block, 0, 1, 14);
    return game_answers(block, "Error: no frob");
  };
  const ExchangeResult result = exchange(kernel.system(), kGameNames, "frob");
  EXPECT_EQ(result.outcome, Outcome::kGameError);
  EXPECT_EQ(result.reply, "Error: no frob");
}

TEST(Exchange, ABinaryReplyIsAsLongAsTheHeaderSays) {
  RecordingKernel kernel;
  kernel.on_wait = [](View block) {
    const char bytes[] = {'a', '\0', 'b', '\xff'};
    std::memcpy(block.address + kHeaderSize, bytes, sizeof bytes);
    // The size of 4 reaches past the 0 at the second place, so the text reply is "a" while
    // binary_reply has the 4 bytes whole.
    game_header(block, 0, 0, sizeof bytes);
    return WaitOutcome::kSignalled;
  };
  const ExchangeResult result = exchange(kernel.system(), kGameNames, "file");
  EXPECT_EQ(result.outcome, Outcome::kAnswered);
  EXPECT_EQ(result.reply, "a");
  EXPECT_EQ(result.binary_reply, std::string("a\0b\xff", 4));

  kernel.on_wait = [](View block) {
    // 2 is exactly the length of "42", and 3 in the next block counts its 0 byte as well. Neither
    // goes beyond the text and its end, so binary_reply stays empty for both.
    game_header(block, 0, 0, 2);
    return game_answers(block, "42");
  };
  EXPECT_EQ(exchange(kernel.system(), kGameNames, "outv 42").binary_reply, "") << "a text reply";

  kernel.on_wait = [](View block) {
    game_header(block, 0, 0, 3);
    return game_answers(block, "42");
  };
  EXPECT_EQ(exchange(kernel.system(), kGameNames, "outv 42").binary_reply, "")
      << "a size that counts the final 0 byte is text";
}

TEST(Exchange, AResultCodeNeitherZeroNorOneIsNotTakenAsSuccess) {
  for (const std::uint32_t code : {2u, 255u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(code);
    RecordingKernel kernel;
    kernel.on_wait = [code](View block) {
      game_header(block, 0, code, 2);
      return game_answers(block, "42");
    };
    const ExchangeResult result = exchange(kernel.system(), kGameNames, "outv 42");
    EXPECT_EQ(result.outcome, Outcome::kGameError);
    // The code is kept as it came, so the message can name it, and the reply text is not lost.
    EXPECT_EQ(result.unknown_result_code, code);
    EXPECT_EQ(result.reply, "42");
    EXPECT_THAT(unknown_result_text(result),
                HasSubstr("result code " + std::to_string(code) + ", which is neither"));
  }
}

TEST(Exchange, AGameWithTheEnginesHeaderIsSentTheEnginesRequestForm) {
  struct Case {
    const char* name;
    bool header;
    std::string text;
    std::string sent;
  };
  // With a header in the block the text gets "execute" and a line feed in front, unless it already
  // has a first line of its own. That line must be "execute" with a line end, or "scrp" with four
  // numbers: "execute" alone and "scrp 2 8 1" are prefixed like other text. Without a header the
  // text goes out unchanged.
  const Case cases[] = {
      {"plain CAOS", true, "outs \"hello\"", "execute\nouts \"hello\""},
      {"nothing", true, "", "execute\n"},
      {"already execute", true, "execute\nouts 1", "execute\nouts 1"},
      {"execute with CR LF", true, "execute\r\nouts 1", "execute\r\nouts 1"},
      {"an event script", true, "scrp 2 8 53200 1\nouts 1", "scrp 2 8 53200 1\nouts 1"},
      {"execute alone, no line feed", true, "execute", "execute\nexecute"},
      {"scrp with three numbers", true, "scrp 2 8 1\nouts 1", "execute\nscrp 2 8 1\nouts 1"},
      {"no header", false, "outs \"hello\"", "outs \"hello\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingKernel kernel;
    if (c.header) {
      // Written before the exchange, which chooses the form from what it finds in the block. A
      // header whose process, result and size are 0 is still recognised.
      game_header(whole(kernel), 0, 0, 0);
    }
    std::string sent;
    kernel.on_wait = [&sent](View block) {
      sent = read_reply(block);
      return game_answers(block, "ok");
    };
    EXPECT_EQ(exchange(kernel.system(), kGameNames, c.text).reply, "ok");
    EXPECT_EQ(sent, c.sent);
  }
}

TEST(Exchange, AGameThatEndsIsToldAndOwesNoLateAnswer) {
  RecordingKernel kernel;
  game_header(whole(kernel), 4242, 0, 0);
  bool ended = false;
  kernel.on_process_query = [&ended](std::uint32_t id) { return id == 4242 && ended; };
  // The game ends during the wait: the flag flips here, so the process query says "ended" from
  // this point on, in this exchange and the next.
  kernel.on_wait = [&ended](View) {
    ended = true;
    return WaitOutcome::kTimedOut;
  };
  const ExchangeResult during =
      exchange(kernel.system(), kGameNames, "outv 1", std::chrono::milliseconds(200));
  EXPECT_EQ(during.outcome, Outcome::kNoAnswer);
  EXPECT_EQ(during.no_answer_reason, "the game closed while it had your command");
  // An ended process cannot answer late, so unlike an ordinary timeout this one leaves no note.
  EXPECT_TRUE(kernel.notes().empty());

  const ExchangeResult after = exchange(kernel.system(), kGameNames, "outv 1");
  EXPECT_THAT(after.no_answer_reason,
              HasSubstr("process 4242) has ended, so the command was not sent"));
  const auto pulses =
      std::count_if(kernel.calls().begin(), kernel.calls().end(),
                    [](const std::string& call) { return call.rfind("pulse", 0) == 0; });
  EXPECT_EQ(pulses, 1) << "a request went out to a game that had ended";
}

}  // namespace
}  // namespace quorlin::link
