// The bridge's client against the bridge built for Linux, which carries
// each exchange to the stand-in over our own emulation: everything but Wine.

#include "bridge/wine_bridge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "link/codec.h"
#include "support/run_program.h"
#include "support/standin_process.h"

namespace quorlin::bridge {
namespace {

using std::chrono::milliseconds;
using ::testing::HasSubstr;

BridgeCommand native_bridge(std::vector<std::string> argv = {QUORLIN_BRIDGE_PATH}) {
  return BridgeCommand{std::move(argv), {}, "the test's bridge"};
}

// Kills the bridge after `after`, from another thread, as a user might.
class Killer {
 public:
  Killer(const WineBridge& bridge, milliseconds after)
      : thread_([&bridge, after] {
          std::this_thread::sleep_for(after);
          ::kill(bridge.bridge_pid(), SIGKILL);
        }) {}
  ~Killer() { thread_.join(); }

 private:
  std::thread thread_;
};

TEST(WineBridge, CarriesEveryOutcomeThroughOneBridge) {
  const testing::StandIn standin;
  ASSERT_TRUE(standin.ready());
  WineBridge bridge(native_bridge());
  struct Case {
    std::string command;
    std::string reply;
  };
  const Case cases[] = {
      {"outs \"hello\"", "hello"},
      {"outs \"caf\xe9\"", "caf\xe9"},
      {"setv va00 6 mulv va00 7 outv va00", "42"},
      {"frob", "Error: unknown command \"frob\" at line 1, column 1"},
  };
  pid_t first = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const link::ExchangeResult result = bridge.exchange(c.command, link::kWaitLimit, nullptr);
    EXPECT_TRUE(result.answered());
    EXPECT_EQ(result.reply, c.reply);
    first = first < 0 ? bridge.bridge_pid() : first;
    EXPECT_EQ(bridge.bridge_pid(), first) << "a new bridge was started";
  }
  EXPECT_THROW(bridge.exchange(std::string(link::kBlockSize, 'a'), link::kWaitLimit, nullptr),
               link::CommandTooLong);
  EXPECT_THROW(bridge.exchange(std::string("outv\0 1", 7), link::kWaitLimit, nullptr),
               link::CommandHasZeroByte);
  EXPECT_EQ(bridge.exchange("outv 7", link::kWaitLimit, nullptr).reply, "7");
}

TEST(WineBridge, ASilentGameIsNoAnswerAndACancelEndsTheWait) {
  const testing::StandIn standin({"--silent"});
  ASSERT_TRUE(standin.ready());
  WineBridge bridge(native_bridge());
  const link::ExchangeResult silent = bridge.exchange("outv 1", milliseconds(200), nullptr);
  EXPECT_FALSE(silent.answered());
  EXPECT_FALSE(silent.interrupted());
  EXPECT_EQ(silent.reply, "outv 1") << "the block holds our own command";

  std::atomic<bool> cancel{false};
  std::thread canceller([&cancel] {
    std::this_thread::sleep_for(milliseconds(300));
    cancel.store(true);
  });
  const link::ExchangeResult cancelled = bridge.exchange("outv 2", link::kWaitLimit, &cancel);
  canceller.join();
  EXPECT_TRUE(cancelled.interrupted());
  EXPECT_FALSE(cancelled.answered());
}

TEST(WineBridge, ABridgeKilledMidExchangeIsToldAndTheNextCommandGetsItsOwnReply) {
  const testing::StandIn standin({"--delay", "2000"});
  ASSERT_TRUE(standin.ready());
  WineBridge bridge(native_bridge());
  ASSERT_EQ(bridge.exchange("outv 1", link::kWaitLimit, nullptr).reply, "1");
  try {
    // Long after the warm bridge has passed the command on, long before
    // the answer.
    const Killer killer(bridge, milliseconds(700));
    bridge.exchange("outv 2", link::kWaitLimit, nullptr);
    ADD_FAILURE() << "the bridge's end was not told";
  } catch (const BridgeError& error) {
    EXPECT_THAT(error.what(), HasSubstr("ended during the exchange (it was killed by signal 9"));
    EXPECT_THAT(error.what(), HasSubstr("the next command starts a new bridge"));
  }
  // The answer to "outv 2" still comes, and is not taken for this one's.
  const link::ExchangeResult next = bridge.exchange("outv 3", link::kWaitLimit, nullptr);
  EXPECT_TRUE(next.answered());
  EXPECT_EQ(next.reply, "3");
  EXPECT_THAT(next.late_notice, HasSubstr("late answer to an earlier command came first"));
}

TEST(WineBridge, ABridgeThatEndedBetweenExchangesIsReplacedUnseen) {
  const testing::StandIn standin;
  ASSERT_TRUE(standin.ready());
  WineBridge bridge(native_bridge());
  ASSERT_EQ(bridge.exchange("outv 1", link::kWaitLimit, nullptr).reply, "1");
  const pid_t first = bridge.bridge_pid();
  ::kill(first, SIGKILL);
  std::this_thread::sleep_for(milliseconds(100));
  const link::ExchangeResult next = bridge.exchange("outv 2", link::kWaitLimit, nullptr);
  EXPECT_EQ(next.reply, "2");
  EXPECT_EQ(next.late_notice, "");
  EXPECT_NE(bridge.bridge_pid(), first);
}

TEST(WineBridge, AProgramThatIsNoBridgeIsToldAndStopped) {
  struct Case {
    std::vector<std::string> argv;
    const char* told;
  };
  const Case cases[] = {
      {{"/nonexistent/quorlin-bridge"}, "could not start the bridge to the test's bridge"},
      {{"/bin/true"},
       "Wine could not start the bridge to the test's bridge (it exited with code 0)"},
      {{"/bin/sh", "-c", "echo 'wine: cannot find L\"C:\\\\x.exe\"' >&2; exit 53"},
       "(it exited with code 53); it said: wine: cannot find"},
      {{"/bin/sh", "-c", "echo hello there; cat"}, "is not a bridge of this version of Quorlin"},
      {{"/bin/sh", "-c", "echo 'quorlin-bridge 1 0'; read line; echo 'answered x 0'; cat"},
       "broke its protocol"},
  };
  kernel::Kernel& notes = kernel::system_kernel();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.back());
    const bool sent = c.argv.back().find("read line") != std::string::npos;
    WineBridge bridge(native_bridge(c.argv));
    try {
      bridge.exchange("outv 1", milliseconds(200), nullptr);
      ADD_FAILURE() << "nothing was thrown";
    } catch (const BridgeError& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.told));
    }
    EXPECT_EQ(bridge.bridge_pid(), -1) << "it was left running";
    // Only a command that was sent may still be answered.
    EXPECT_EQ(notes.take_note(cut_note_name("the test's bridge")).has_value(), sent);
  }
}

TEST(WineBridgeCommand, TellsWhatIsWrongWithThePrefix) {
  const std::string folder = testing::temporary_path("prefix");
  std::filesystem::create_directory(folder);
  EXPECT_THAT([&] { wine_bridge_command(folder + "/missing"); },
              ::testing::ThrowsMessage<BridgeError>(
                  HasSubstr("/missing\" does not exist; give the prefix")));
  EXPECT_THAT([&] { wine_bridge_command(folder); },
              ::testing::ThrowsMessage<BridgeError>(HasSubstr("is not a Wine prefix")));
  std::ofstream(folder + "/system.reg") << "WINE REGISTRY Version 2\n";
  // Here the bridge program is not beside the test, wherever Wine is.
  try {
    const BridgeCommand command = wine_bridge_command(folder);
    EXPECT_THAT(command.environment, ::testing::Contains("WINEPREFIX=" + folder));
  } catch (const BridgeError& error) {
    EXPECT_THAT(error.what(), ::testing::AnyOf(HasSubstr("quorlin-bridge.exe is not installed"),
                                               HasSubstr("Wine is not installed")));
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quorlin::bridge
