// quorlin-inject against the real openc2e engine over TCP, as a player on
// Linux would use it: through the engine's port file, or a port given.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/cut_command.h"
#include "support/mod_cos.h"
#include "support/openc2e_process.h"
#include "support/run_program.h"

namespace quorlin::cli {
namespace {

using ::testing::HasSubstr;
using testing::Ran;

// Runs the real program against a real openc2e and compares exit codes, output and messages. The
// fixture holds the engine and skips the test where there is none; its inject() gives the program
// the engine's home, so that a bare --tcp finds the engine through its port file. Several tests
// stop, kill or interrupt one of the two processes, and then ask the engine for the game variable
// "cut" to learn whether a command that was given up has run.
constexpr const char* kInject = QUORLIN_INJECT_PATH;

class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test's body from running, so the tests may take the engine
    // for granted.
    if (!engine_.available()) {
      GTEST_SKIP() << engine_.missing();
    }
  }

 public:
  // quorlin-inject with the engine's home as its own, as the player who
  // started the engine runs it.
  Ran inject(const std::vector<std::string>& arguments, const std::string& input = "") {
    // env sets HOME for the program alone and leaves the test's own environment as it is. No shell
    // is involved, so quotes in a command reach the program unchanged.
    std::vector<std::string> argv = {"/usr/bin/env", "HOME=" + engine_.home(), kInject};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return testing::run_program(argv, input);
  }

  // The port has to be joined with "="; after a bare --tcp the next argument is taken as the
  // command.
  std::string port_option() { return "--tcp=" + std::to_string(engine_.port()); }

  testing::Openc2e engine_;
};

TEST_F(Engine, AnswersThroughThePortFileAndThroughAPortGiven) {
  const Ran hello = inject({"--tcp", "outs \"hello\""});
  EXPECT_EQ(hello.exit_code, 0) << hello.err;
  EXPECT_EQ(hello.out, "hello\n");
  // Words given as separate arguments are put together into one command, here "outs gnam".
  const Ran name = inject({port_option(), "outs", "gnam"});
  EXPECT_EQ(name.exit_code, 0) << name.err;
  EXPECT_EQ(name.out, "Creatures Village\n");
}

TEST_F(Engine, ACosFileInstallsItsEventScriptAndItsRemovalUndoesTheInstall) {
  const std::string file = testing::temporary_path("cos");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the program opens it.
  std::ofstream(file, std::ios::binary) << testing::kModCos;
  const Ran installed = inject({"--tcp", "--cos", file});
  EXPECT_EQ(installed.exit_code, 0) << installed.err;
  EXPECT_EQ(installed.out, "installed 7\n");
  EXPECT_EQ(inject({"--tcp", "outv sorq 2 8 53200 12"}).out, "1\n");

  const Ran removed = inject({"--tcp", "--cos", file, "--remove"});
  EXPECT_EQ(removed.exit_code, 0) << removed.err;
  EXPECT_EQ(removed.out, "removed\n");
  // The two outv write without a gap: the first 0 is the game variable, the second says that the
  // event script is gone.
  EXPECT_EQ(inject({"--tcp", "outv game \"quorlin_cos\" outv sorq 2 8 53200 12"}).out, "00\n");
  std::remove(file.c_str());
}

// openc2e names the word it does not know; the first such word of the part
// is the place, and an editor reads it before the message.
TEST_F(Engine, AnErrorIsToldAtTheWordTheEngineNames) {
  const std::string file = testing::temporary_path("bad.cos");
  std::ofstream(file, std::ios::binary)
      << "* a mod\n\nscrp 2 8 53200 13\n  outs \"frob\" * frob\nendm\nouts \"x\"\n  frob 2\n";
  const Ran ran = inject({"--tcp", "--cos", file});
  EXPECT_EQ(ran.exit_code, 4);
  EXPECT_EQ(ran.out, "### EXCEPTION: Command not found: cmd frob\n");
  EXPECT_THAT(ran.err, ::testing::StartsWith(file +
                                             ":7:3: ### EXCEPTION: Command not found: cmd frob\n"
                                             "quorlin-inject: the game reported that error in "
                                             "the install script of \"" +
                                             file + "\"\n"));
  EXPECT_THAT(ran.err, HasSubstr("sent before it, and taken by the game: the event script 2 8 "
                                 "53200 13\n"));
  std::remove(file.c_str());
  // The engine names the word in small letters though it was sent in capitals, so the search for
  // its place must ignore case to arrive at 2:3.
  const Ran command = inject({"--tcp", "outv 1\n  FROB 2"});
  EXPECT_EQ(command.exit_code, 4);
  EXPECT_EQ(command.err, "command:2:3: ### EXCEPTION: Command not found: cmd frob\n");
}

TEST_F(Engine, TakesHighBytesAsBytesOrAsCharacters) {
  // With --bytes the single byte E9 goes in and comes out as it is; without it, the two bytes of a
  // UTF-8 é come back as the same two.
  const Ran bytes = inject({"--tcp", "--bytes"}, "outs \"\xe9\"");
  EXPECT_EQ(bytes.exit_code, 0) << bytes.err;
  EXPECT_EQ(bytes.out, "\xe9\n");
  const Ran character = inject({"--tcp", "outs \"\xc3\xa9\""});
  EXPECT_EQ(character.exit_code, 0) << character.err;
  EXPECT_EQ(character.out, "\xc3\xa9\n");
}

TEST_F(Engine, AnErrorInTheCommandExitsFourWithTheEnginesMessage) {
  const Ran ran = inject({"--tcp", "foob", "1"});
  EXPECT_EQ(ran.exit_code, 4);
  EXPECT_EQ(ran.out, "### EXCEPTION: Command not found: cmd foob\n");
}

TEST_F(Engine, RunsAFileOfSeveralLinesAndAFirstLineExecute) {
  const std::string file = testing::temporary_path("caos");
  // The lines share va00, so they must arrive as one command: 6 times 7 is 42, written straight
  // after the "a". The carriage returns must not disturb the engine.
  std::ofstream(file, std::ios::binary)
      << "setv va00 6\r\nmulv va00 7\r\nouts \"a\"\r\noutv va00\r\n";
  const Ran lines = inject({"--tcp", "-f", file});
  EXPECT_EQ(lines.exit_code, 0) << lines.err;
  EXPECT_EQ(lines.out, "a42\n");
  std::remove(file.c_str());

  const Ran execute = inject({"--tcp"}, "execute\nouts \"x\"");
  EXPECT_EQ(execute.exit_code, 0) << execute.err;
  EXPECT_EQ(execute.out, "x\n");
}

TEST_F(Engine, RunsA60KilobyteCommand) {
  std::string command;
  // A line is 12 bytes, so the loop ends at exactly 60,000 after 5,000 lines; the last command
  // makes it 60,011, still under 65,536.
  while (command.size() < 60'000) {
    command += "setv va00 1\n";
  }
  command += "outs \"done\"";
  const Ran ran = inject({"--tcp"}, command);
  EXPECT_EQ(ran.exit_code, 0) << ran.err;
  EXPECT_EQ(ran.out, "done\n");
  EXPECT_EQ(ran.err, "") << "no warning below 64 KiB";
}

TEST_F(Engine, WithoutARouteOptionTheEngineOfThePortFileAnswers) {
  const Ran ran = inject({"outv 5"});
  EXPECT_EQ(ran.exit_code, 0) << ran.err;
  EXPECT_EQ(ran.out, "5\n");
}

TEST_F(Engine, AStalePortFileAndAnEmptyPortAreToldAtOnce) {
  const std::uint16_t port = engine_.port();
  // The port file stays behind and now names an engine that is gone.
  engine_.kill_engine();
  const Ran stale = inject({"--tcp", "outv 1"});
  EXPECT_EQ(stale.exit_code, 3);
  EXPECT_THAT(stale.err, HasSubstr(engine_.home() + "/.creaturesengine/port"));
  EXPECT_THAT(stale.err, HasSubstr("the engine that wrote it has ended"));
  // Well under the 5 seconds that an unanswered command waits, so the program must have noticed
  // the dead engine and not just run out of time.
  EXPECT_LT(stale.took, std::chrono::seconds(2));

  // A port that is given bypasses the port file, so the message speaks of the port and not of the
  // file.
  const Ran empty = inject({"--tcp=" + std::to_string(port), "outv 1"});
  EXPECT_EQ(empty.exit_code, 3);
  EXPECT_THAT(empty.err, HasSubstr("nothing answers on port " + std::to_string(port)));
  EXPECT_LT(empty.took, std::chrono::seconds(2));
}

// A command of about 300 KB that sets the game variable "cut" first: the
// engine reads it for about ten seconds, a byte at a time.
std::string long_command() {
  std::string command = "setv game \"cut\" 77\n";
  while (command.size() < 300'000) {
    command += "* a line that the engine reads and skips, as every comment\n";
  }
  return command + "outs \"done\"\n";
}

// What a player sees of the engine afterwards: that it answers, and whether
// the command that was given up ran ("90": it did not).
std::string engine_afterwards(Engine& test) {
  // The 9 proves that the engine answers. A 0 follows while "cut" has not been set, or 77 once the
  // long command has run, which makes "977".
  return test.inject({"--tcp", "outv 9 outv game \"cut\""}).out;
}

// Also where sock_diag is refused, and the engine's reading is seen in the
// tables of /proc instead.
TEST_F(Engine, CtrlCDuringALongSendLeavesTheEngineAnsweringAndRunsNothingOfIt) {
  const std::string file = testing::temporary_path("caos");
  std::ofstream(file, std::ios::binary) << long_command();
  for (const char* diag : {"", "refuse"}) {
    SCOPED_TRACE(diag);
    testing::Background running(
        {"/usr/bin/env", "HOME=" + engine_.home(), "LD_PRELOAD=" QUORLIN_DIAG_SHIM,
         std::string("QUORLIN_TEST_DIAG=") + diag, kInject, "--tcp", "-f", file});
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(running.stop(SIGINT), 130) << running.err();
    EXPECT_THAT(running.err(), HasSubstr("interrupted before the game answered"));
    // openc2e ended within seconds of a reset, so look for longer than that.
    std::this_thread::sleep_for(std::chrono::seconds(7));
    EXPECT_TRUE(engine_.alive());
    EXPECT_EQ(engine_afterwards(*this), "90\n");
  }
  std::remove(file.c_str());
}

// Killed at any moment of a long send, the program leaves the engine a
// command that runs whole or not at all: "ran" and "end" are both set, or
// neither is.
TEST_F(Engine, KillDashNineMidSendNeverRunsAPartOfTheCommand) {
  const std::string file = testing::temporary_path("caos");
  std::ofstream(file, std::ios::binary) << testing::cut_command();
  for (const int after_ms : {0, 50, 300, 600, 900, 1200, 1800}) {
    SCOPED_TRACE(after_ms);
    ASSERT_EQ(inject({"--tcp", testing::kNeitherRan}).exit_code, 0);
    testing::Background running(
        {"/usr/bin/env", "HOME=" + engine_.home(), kInject, "--tcp", "-f", file});
    std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
    running.stop(SIGKILL);
    const Ran after = inject({"--tcp", testing::kRanAndEnd});
    EXPECT_EQ(after.exit_code, 0) << after.err;
    EXPECT_THAT(after.out, ::testing::AnyOf("900\n", "911\n"));
    EXPECT_TRUE(engine_.alive());
  }
  std::remove(file.c_str());
}

TEST_F(Engine, AStalledSendIsGivenUpAndNothingOfItRunsWhenTheEngineReadsAgain) {
  // A stopped process still has its connections accepted and its data buffered by the kernel, but
  // only until the buffers are full. The command must therefore be long, or it would be sent whole
  // as in the next test.
  ASSERT_EQ(::kill(engine_.pid(), SIGSTOP), 0);
  const Ran stalled = inject({"--tcp"}, long_command());
  ::kill(engine_.pid(), SIGCONT);
  EXPECT_EQ(stalled.exit_code, 3) << stalled.err;
  EXPECT_THAT(stalled.err,
              HasSubstr("read none of the command for 5 seconds, so the rest was not sent, and "
                        "none of it runs"));
  // The engine has gone on by now and has read what was buffered; the 0 shows that a command cut
  // off before its end is not run.
  EXPECT_EQ(engine_afterwards(*this), "90\n");
  EXPECT_TRUE(engine_.alive());
}

TEST_F(Engine, ACommandWholeButUnansweredWithinTheLimitRunsLaterAndTheEngineLives) {
  ASSERT_EQ(::kill(engine_.pid(), SIGSTOP), 0);
  // Short enough to fit the kernel's buffers whole while the engine is stopped. The program can
  // then only say that the command may yet run, and the 977 below shows that it did.
  const Ran waited = inject({"--tcp", "setv game \"cut\" 77 outs \"late\""});
  ::kill(engine_.pid(), SIGCONT);
  EXPECT_EQ(waited.exit_code, 3) << waited.err;
  EXPECT_THAT(waited.err, HasSubstr("though it had all of it; it may yet run"));
  EXPECT_EQ(engine_afterwards(*this), "977\n") << "the whole command was the engine's to run";
  EXPECT_TRUE(engine_.alive());
}

TEST_F(Engine, AMegabyteCommandIsAnswered) {
  // Set at the very start and read at the very end, the variable gives 5 only if the whole
  // megabyte arrived as one command.
  std::string command = "setv game \"big\" 5\n";
  while (command.size() < 1'000'000) {
    command += "* a line that the engine reads and skips, as every comment\n";
  }
  command += "outv game \"big\"\n";
  const std::string file = testing::temporary_path("caos");
  std::ofstream(file, std::ios::binary) << command;
  const Ran ran = inject({"--tcp", "-f", file});
  EXPECT_EQ(ran.exit_code, 0) << ran.err;
  EXPECT_EQ(ran.out, "5\n");
  std::remove(file.c_str());
}

TEST_F(Engine, EachLineIsACommandOnAConnectionOfItsOwn) {
  std::string lines;
  std::string replies;
  for (int i = 1; i <= 100; ++i) {
    lines += "outv " + std::to_string(i) + "\n";
    replies += std::to_string(i) + "\n";
  }
  const Ran ran = inject({"--tcp", "--each"}, lines);
  EXPECT_EQ(ran.exit_code, 0) << ran.err;
  EXPECT_EQ(ran.out, replies);

  const Ran lines_within = inject({"--tcp", "--each"}, "outs \"a\\nb\"\nouts \"c\\\\d\"\n");
  EXPECT_EQ(lines_within.out, "a\\nb\nc\\\\d\n") << "one reply, one line";
  const char records[] = "outs \"a\\nb\"\0";
  const Ran as_they_are =
      inject({"--tcp", "--each", "-0"}, std::string(records, sizeof records - 1));
  EXPECT_EQ(as_they_are.out, std::string("a\nb\0", 4));
}

TEST_F(Engine, AnotherGameIsNeverSentTheCommand) {
  // The command would set "cut" if it were sent; the 90 further down proves that neither refused
  // run touched the engine.
  const Ran other = inject({"--tcp", "--game", "Creatures 3", "setv game \"cut\" 77 outs gnam"});
  EXPECT_EQ(other.exit_code, 3);
  EXPECT_EQ(other.out, "");
  EXPECT_THAT(other.err, HasSubstr("runs \"Creatures Village\", not \"Creatures 3\""));
  // Without --tcp the program chooses the route itself, and must still not settle for an engine
  // that runs another game.
  const Ran automatic = inject({"--game", "Creatures3", "outs gnam"});
  EXPECT_EQ(automatic.exit_code, 3);
  EXPECT_EQ(automatic.out, "");
  EXPECT_THAT(automatic.err, HasSubstr("no answer from \"Creatures3\""));
  EXPECT_EQ(engine_afterwards(*this), "90\n");

  const Ran same = inject({"--tcp", "--game", "Creatures Village", "outs gnam"});
  EXPECT_EQ(same.exit_code, 0) << same.err;
  EXPECT_EQ(same.out, "Creatures Village\n");
}

}  // namespace
}  // namespace quorlin::cli
