// The bridge's client against the bridge built for Linux, which carries
// each exchange to the stand-in over our own emulation: everything but Wine.

#include "route/wine_route.h"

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

using route::cut_note_name;
using route::WineRoute;
using std::chrono::milliseconds;
using ::testing::HasSubstr;

BridgeCommand native_bridge(std::vector<std::string> argv = {QUORLIN_BRIDGE_PATH}) {
  return BridgeCommand{std::move(argv), {}, "the test's bridge"};
}

// Kills the bridge after `after`, from another thread, as a user might.
class Killer {
 public:
  Killer(const WineRoute& bridge, milliseconds after)
      : thread_([&bridge, after] {
          std::this_thread::sleep_for(after);
          ::kill(bridge.bridge_pid(), SIGKILL);
        }) {}
  ~Killer() { thread_.join(); }

 private:
  std::thread thread_;
};

TEST(WineRoute, CarriesEveryOutcomeThroughOneBridge) {
  const testing::StandIn standin;
  ASSERT_TRUE(standin.ready());
  WineRoute bridge(native_bridge());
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

TEST(WineRoute, ASilentGameIsNoAnswerAndACancelEndsTheWait) {
  const testing::StandIn standin({"--silent"});
  ASSERT_TRUE(standin.ready());
  WineRoute bridge(native_bridge());
  const link::ExchangeResult silent = bridge.exchange("outv 1", milliseconds(200), nullptr);
  EXPECT_FALSE(silent.answered());
  EXPECT_FALSE(silent.interrupted());
  EXPECT_EQ(silent.reply, "execute\noutv 1") << "the block holds our own command";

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

// What the exchange on the bridge's side knew comes across whole.
TEST(WineRoute, AGameThatEndsWhileItHasTheCommandIsToldAsOnTheOtherWays) {
  testing::StandIn standin({"--delay", "3000"});
  ASSERT_TRUE(standin.ready());
  WineRoute bridge(native_bridge());
  std::thread killer([&standin] {
    std::this_thread::sleep_for(milliseconds(500));
    standin.stop(SIGKILL);
  });
  const link::ExchangeResult result = bridge.exchange("outv 1", link::kWaitLimit, nullptr);
  killer.join();
  EXPECT_EQ(result.outcome, link::Outcome::kNoAnswer);
  EXPECT_EQ(result.no_answer_reason, "the game closed while it had your command");
  // A new game side starts the dead one's objects afresh and takes them
  // away when it ends, so that nothing is left behind.
  const testing::StandIn again;
  EXPECT_TRUE(again.ready());
}

TEST(WineRoute, ABridgeKilledMidExchangeIsToldAndTheNextCommandGetsItsOwnReply) {
  const testing::StandIn standin({"--delay", "2000"});
  ASSERT_TRUE(standin.ready());
  WineRoute bridge(native_bridge());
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

TEST(WineRoute, ABridgeThatEndedBetweenExchangesIsReplacedUnseen) {
  const testing::StandIn standin;
  ASSERT_TRUE(standin.ready());
  WineRoute bridge(native_bridge());
  ASSERT_EQ(bridge.exchange("outv 1", link::kWaitLimit, nullptr).reply, "1");
  const pid_t first = bridge.bridge_pid();
  ::kill(first, SIGKILL);
  std::this_thread::sleep_for(milliseconds(100));
  const link::ExchangeResult next = bridge.exchange("outv 2", link::kWaitLimit, nullptr);
  EXPECT_EQ(next.reply, "2");
  EXPECT_EQ(next.late_notice, "");
  EXPECT_NE(bridge.bridge_pid(), first);
}

TEST(WineRoute, AProgramThatIsNoBridgeIsToldAndStopped) {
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
      {{"/bin/sh", "-c", "printf 'bad\\033[2J\\000end\\n' >&2; exit 5"},
       "(it exited with code 5); it said: bad\\x1B[2J\\x00end;"},
      {{"/bin/sh", "-c", "echo hello there; cat"}, "is not a bridge of this version of Quorlin"},
      {{"/bin/sh", "-c", "echo 'quorlin-bridge 2 0'; read line; echo 'answered x 0 0 0 0'; cat"},
       "broke its protocol"},
  };
  kernel::Notes& notes = kernel::system_notes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.back());
    const bool sent = c.argv.back().find("read line") != std::string::npos;
    WineRoute bridge(native_bridge(c.argv));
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

// Reads one request message in a fake bridge, answering nothing.
constexpr const char* kReadRequest = "read h; dd bs=1 count=${h##* } of=/dev/null 2>/dev/null; ";

// A message too many, with its answer or between two exchanges: the bridge
// that sent it serves no more, and the next command gets its own answer.
TEST(WineRoute, AMessageTooManyIsNeverTakenForTheNextAnswer) {
  for (const char* between : {"", "sleep 0.1; "}) {
    SCOPED_TRACE(between);
    WineRoute bridge(native_bridge({"/bin/sh", "-c",
                                    std::string("printf 'quorlin-bridge 2 0\\n'; ") + kReadRequest +
                                        "printf 'answered 0 0 0 0 3\\none'; " + between +
                                        "printf 'answered 0 0 0 0 5\\nSTALE'; " + kReadRequest +
                                        "printf 'answered 0 0 0 0 3\\ntwo'; cat >/dev/null"}));
    EXPECT_EQ(bridge.exchange("outs \"one\"", milliseconds(200), nullptr).reply, "one");
    std::this_thread::sleep_for(milliseconds(300));
    // The old bridge would answer STALE, or "two"; only a new one says "one".
    const link::ExchangeResult next = bridge.exchange("outs \"two\"", milliseconds(200), nullptr);
    EXPECT_EQ(next.reply, "one") << "the bridge that broke the protocol still serves";
  }
}

TEST(WineRoute, ABridgeThatClosesItsOutputIsToldAtOnce) {
  WineRoute bridge(native_bridge(
      {"/bin/sh", "-c",
       std::string("printf 'quorlin-bridge 2 0\\n'; ") + kReadRequest + "exec 1>&-; sleep 30"}));
  const auto began = std::chrono::steady_clock::now();
  try {
    bridge.exchange("outv 1", link::kWaitLimit, nullptr);
    ADD_FAILURE() << "nothing was thrown";
  } catch (const BridgeError& error) {
    EXPECT_THAT(error.what(), HasSubstr("ended during the exchange (it closed its output)"));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - began, milliseconds(3000));
  EXPECT_EQ(bridge.bridge_pid(), -1) << "it was left running";
  // It had read the command, so its answer may still come; taken here so
  // that no later test finds it.
  EXPECT_TRUE(kernel::system_notes().take_note(cut_note_name("the test's bridge")).has_value());
}

// Ctrl+C while Wine starts the bridge, and a bridge that ignores the cancel
// it is sent: each ends the exchange as interrupted at once.
TEST(WineRoute, AnInterruptIsHonouredWhatTheBridgeDoes) {
  const std::vector<std::string> bridges[] = {
      {"/bin/sh", "-c", "sleep 30"},
      {"/bin/sh", "-c", "printf 'quorlin-bridge 2 0\\n'; cat >/dev/null"},
  };
  kernel::Notes& notes = kernel::system_notes();
  for (const std::vector<std::string>& argv : bridges) {
    SCOPED_TRACE(argv.back());
    notes.take_note(cut_note_name("the test's bridge"));
    WineRoute bridge(native_bridge(argv));
    std::atomic<bool> cancel{false};
    std::thread canceller([&cancel] {
      std::this_thread::sleep_for(milliseconds(300));
      cancel.store(true);
    });
    const auto began = std::chrono::steady_clock::now();
    const link::ExchangeResult result = bridge.exchange("outv 1", link::kWaitLimit, &cancel);
    const auto took = std::chrono::steady_clock::now() - began;
    canceller.join();
    EXPECT_TRUE(result.interrupted());
    EXPECT_LT(took, milliseconds(1500)) << "the interrupt waited on the bridge";
    EXPECT_EQ(bridge.bridge_pid(), -1) << "it was left running";
    const bool sent = argv.back().find("cat") != std::string::npos;
    EXPECT_EQ(notes.take_note(cut_note_name("the test's bridge")).has_value(), sent)
        << "only a command that was sent may still be answered";
  }
}

TEST(Bridge, InputThatEndsInsideAMessageIsAFailedRequest) {
  const testing::Ran ran = testing::run_program({QUORLIN_BRIDGE_PATH}, "exchange 5000 0 10\nout");
  EXPECT_EQ(ran.exit_code, 1);
  EXPECT_THAT(ran.out, HasSubstr("failure request "));
  EXPECT_THAT(ran.out, HasSubstr("the input ended inside a message"));
}

TEST(WineBridgeCommand, TellsWhatIsWrongWithThePrefix) {
  const std::string folder = testing::temporary_path("prefix");
  std::filesystem::create_directory(folder);
  EXPECT_THAT([&] { wine_bridge_command(folder + "/missing"); },
              ::testing::ThrowsMessage<BridgeError>(
                  HasSubstr("/missing\" does not exist; give the prefix")));
  EXPECT_THAT([&] { wine_bridge_command(folder); },
              ::testing::ThrowsMessage<BridgeError>(HasSubstr("is not a Wine prefix")));
  std::ofstream(folder + "/file") << "x";
  EXPECT_THAT([&] { wine_bridge_command(folder + "/file"); },
              ::testing::ThrowsMessage<BridgeError>(HasSubstr("is a file, not a folder")));
  // A tilde the shell left alone, as in --wine=~/wp, is the home still.
  const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  ::setenv("HOME", folder.c_str(), 1);
  EXPECT_THAT([&] { wine_bridge_command("~/missing"); },
              ::testing::ThrowsMessage<BridgeError>(
                  HasSubstr("\"" + folder + "/missing\" does not exist; give the prefix")));
  EXPECT_THAT([&] { wine_bridge_command("~"); },
              ::testing::ThrowsMessage<BridgeError>(HasSubstr(folder + "\" is not a Wine prefix")));
  EXPECT_THAT([&] { wine_bridge_command("~nobody-such-user/wp"); },
              ::testing::ThrowsMessage<BridgeError>(HasSubstr("whose home is not known")));
  ::setenv("HOME", home.c_str(), 1);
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

// The route acts on the kind, as the user reads the message.
TEST(WineBridgeCommand, TellsTheKindOfTroubleWithThePrefix) {
  const std::string folder = testing::temporary_path("prefix");
  std::filesystem::create_directory(folder);
  std::ofstream(folder + "/file") << "x";
  const struct {
    std::string prefix;
    BridgeTrouble trouble;
  } cases[] = {{folder + "/missing", BridgeTrouble::kNoPrefix},
               {folder, BridgeTrouble::kNotAPrefix},
               {folder + "/file", BridgeTrouble::kNotAPrefix}};
  for (const auto& one : cases) {
    try {
      wine_bridge_command(one.prefix);
      ADD_FAILURE() << one.prefix << " was taken";
    } catch (const BridgeError& error) {
      EXPECT_EQ(error.trouble(), one.trouble) << one.prefix << ": " << error.what();
    }
  }
  std::filesystem::remove_all(folder);
}

// A prefix that wineboot has just made has no registry files until its
// wineserver saves them.
TEST(WineBridgeCommand, TakesAFolderAsAPrefixByWhatWineMakesInIt) {
  const std::string folder = testing::temporary_path("prefix");
  std::filesystem::create_directory(folder);
  EXPECT_FALSE(is_wine_prefix(folder));
  std::ofstream(folder + "/dosdevices") << "a file of that name";
  EXPECT_FALSE(is_wine_prefix(folder));
  std::filesystem::remove(folder + "/dosdevices");
  std::filesystem::create_directory(folder + "/dosdevices");
  EXPECT_TRUE(is_wine_prefix(folder));
  std::filesystem::remove(folder + "/dosdevices");
  std::ofstream(folder + "/system.reg") << "WINE REGISTRY Version 2\n";
  EXPECT_TRUE(is_wine_prefix(folder));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quorlin::bridge
