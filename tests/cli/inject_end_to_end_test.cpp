// quorlin-inject against quorlin-standin, both as real processes under the
// game's own names, as a modder's script would use them.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kernel/kernel.h"
#include "kernel/scoped.h"
#include "link/codec.h"
#include "link/engine_header.h"
#include "link/exchange.h"
#include "support/fake_engine.h"
#include "support/mod_cos.h"
#include "support/run_program.h"
#include "support/standin_process.h"
#include "support/test_process.h"

namespace quorlin::cli {
namespace {

using std::chrono::milliseconds;
using ::testing::HasSubstr;
using testing::Ran;

constexpr const char* kStandIn = QUORLIN_STANDIN_PATH;
constexpr const char* kInject = QUORLIN_INJECT_PATH;
constexpr const char* kNoAnswer = "no answer from the game within 5 seconds; is it running?\n";

using StandIn = testing::StandIn;

// Runs the program to its end with the given standard input. The arguments are passed without a
// shell, so a line feed or a quote inside one arrives as written.
Ran inject(const std::vector<std::string>& arguments, const std::string& input = "") {
  std::vector<std::string> argv = {kInject};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return testing::run_program(argv, input);
}

std::string pattern(std::size_t length) {
  std::string text(length, ' ');
  for (std::size_t k = 0; k < length; ++k) {
    text[k] = static_cast<char>('A' + k % 26);
  }
  return text;
}

std::vector<std::string> game_objects_left() {
  std::vector<std::string> left = testing::objects_left("Creatures%20Village");
  for (const std::string& name : testing::objects_left("Quorlin%20stand-in")) {
    left.push_back(name);
  }
  return left;
}

// One run of the program: what it is given, and exactly what it must print on both outputs.
struct Exchange {
  std::vector<std::string> arguments;
  std::string input;
  std::string out;
  int exit_code = 0;     // 4 when the game reports an error
  std::string err = {};  // its place, for editors, when the error has one
};

TEST(InjectAndStandIn, AnswersATableOfCaosRequests) {
  StandIn game;
  ASSERT_TRUE(game.ready());
  const Exchange exchanges[] = {
      {{"outs", "\"hello\""}, "", "hello\n"},
      {{"outv 42"}, "", "42\n"},
      {{"outv 2.5"}, "", "2.500000\n"},
      {{"setv va00 6 mulv va00 7"}, "", "\n"},
      {{"outv va00"}, "", "42\n"},
      {{"-f", "-"}, "outs \"from stdin\"", "from stdin\n"},
      {{}, "addv va00 1\noutv va00", "43\n"},
      {{"outs \"ends with a line\\n\""}, "", "ends with a line\n"},
      {{""}, "", "\n"},
      {{"divv va00 0"},
       "",
       "Error: division by zero at line 1, column 11\n",
       4,
       "command:1:11: Error: division by zero\n"},
      {{"outs \"a\"\nfrob"},
       "",
       "Error: unknown command \"frob\" at line 2, column 1\n",
       4,
       "command:2:1: Error: unknown command \"frob\"\n"},
      {{}, "execute\nouts \"x\"", "x\n"},
      {{},
       "execute\r\nfrob",
       "Error: unknown command \"frob\" at line 1, column 1\n",
       4,
       "-:2:1: Error: unknown command \"frob\"\n"},
      {{}, "scrp 2 8 53200 12\nouts \"y\"", "\n"},
      {{},
       "scrp 2 8 53200 12\nouts \"y\"\nfrob",
       "Error: unknown command \"frob\" at line 2, column 1\n",
       4,
       "-:3:1: Error: unknown command \"frob\"\n"},
      {{},
       "scrp 2 8 x 12\nouts \"y\"",
       "Error: unknown command \"scrp\" at line 1, column 1\n",
       4,
       "-:1:1: Error: unknown command \"scrp\"\n"},
  };
  for (const Exchange& exchange : exchanges) {
    // Names the row by its command, which is the last argument or, without arguments, the standard
    // input.
    SCOPED_TRACE(exchange.arguments.empty() ? exchange.input : exchange.arguments.back());
    const Ran ran = inject(exchange.arguments, exchange.input);
    EXPECT_EQ(ran.exit_code, exchange.exit_code) << ran.err;
    EXPECT_EQ(ran.out, exchange.out);
    EXPECT_EQ(ran.err, exchange.err);
  }
  const auto stopping = std::chrono::steady_clock::now();
  EXPECT_EQ(game.stop(SIGTERM), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, milliseconds(1000))
      << "the stand-in must stop promptly";
  EXPECT_THAT(game_objects_left(), ::testing::IsEmpty());
}

// The engine's header, read as the engine's tools read it.
TEST(InjectAndStandIn, TheBlockBeginsWithTheEnginesHeaderAndItsResultCode) {
  StandIn game;
  ASSERT_TRUE(game.ready());
  kernel::Kernel& k = kernel::system_kernel();
  const kernel::ScopedHandle block(k, k.create_mapping(link::kGameNames.block, link::kBlockSize));
  const kernel::ScopedView view(k, k.map_view(block.get()));
  std::optional<link::EngineHeader> header = link::read_engine_header(view.get());
  ASSERT_TRUE(header.has_value()) << "no c2e@";
  EXPECT_EQ(header->process_id, static_cast<std::uint32_t>(game.pid()));
  // The size in the header counts the room for text only, without the header itself.
  EXPECT_EQ(header->data_size, link::kBlockSize - link::kHeaderSize);

  EXPECT_EQ(inject({"frob"}).exit_code, 4);
  // The header is read afresh after each run. An error sets the code to 1, and the next command
  // that succeeds must put it back to 0.
  EXPECT_EQ(link::read_engine_header(view.get())->result_code, 1u);
  const Ran fine = inject({"outv 1"});
  EXPECT_EQ(fine.exit_code, 0);
  header = link::read_engine_header(view.get());
  EXPECT_EQ(header->result_code, 0u);
  // The reply is the single character "1": neither the terminating zero nor the line feed that the
  // program prints is counted.
  EXPECT_EQ(header->reply_size, 1u);
}

TEST(InjectAndStandIn, ACosFileInstallsItsScriptsAndRemovesThem) {
  StandIn game;
  ASSERT_TRUE(game.ready());
  const std::string file = testing::temporary_path("cos");
  std::FILE* out = std::fopen(file.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fputs(testing::kModCos, out);
  // Closed before the program runs, or the text might still be in this process's buffer.
  std::fclose(out);

  const Ran installed = inject({"--cos", file});
  EXPECT_EQ(installed.exit_code, 0) << installed.err;
  EXPECT_EQ(installed.out, "installed 7\n");
  // A new run of the program finds the script, so it was installed in the game and not just
  // accepted.
  EXPECT_EQ(inject({"outv sorq 2 8 53200 12"}).out, "1\n");
  const Ran removed = inject({"--cos", file, "--remove"});
  EXPECT_EQ(removed.exit_code, 0) << removed.err;
  EXPECT_EQ(removed.out, "removed\n");
  // Two answers without a gap: 0 for the game variable and 0 for the script that is no longer
  // there.
  EXPECT_EQ(inject({"outv game \"quorlin_cos\" outv sorq 2 8 53200 12"}).out, "00\n");
  std::remove(file.c_str());
}

// A game that answers at once gives the wait no time to see Ctrl+C, so the
// install must stop between two parts, short of its install script.
TEST(InjectAndStandIn, CtrlCStopsALongCosInstallBetweenTwoParts) {
  StandIn game;
  ASSERT_TRUE(game.ready());
  std::string cos;
  for (int i = 1; i <= 40'000; ++i) {
    cos += "scrp 2 8 " + std::to_string(i) + " 1\n  outv 1\nendm\n";
  }
  cos += "setv game \"installed\" 1\n";
  const std::string file = testing::temporary_path("cos");
  std::ofstream(file, std::ios::binary) << cos;
  testing::Background running({kInject, "--cos", file});
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const auto stopped = std::chrono::steady_clock::now();
  EXPECT_EQ(running.stop(SIGINT), 130) << running.err();
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(1));
  EXPECT_THAT(running.err(), HasSubstr("was sent; the game has none of it"));
  EXPECT_THAT(running.err(),
              ::testing::MatchesRegex("(.|\n)*taken by the game: the event script 2 8 1 1, the "
                                      "event script 2 8 2 1, (.|\n)* and [0-9]+ more, [0-9]+ "
                                      "parts in all\n"));
  EXPECT_EQ(inject({"outv game \"installed\""}).out, "0\n");
  std::remove(file.c_str());
}

// Each part goes alone, so only a part must fit the block, not the file.
TEST(InjectAndStandIn, ACosFileLongerThanTheBlockGoesWhenEachPartFits) {
  StandIn game;
  ASSERT_TRUE(game.ready());
  std::string cos;
  const std::string comment = "  * " + std::string(100, 'x') + "\n";
  for (int i = 1; i <= 3; ++i) {
    cos += "scrp 2 8 " + std::to_string(i) + " 1\n";
    for (int line = 0; line < 7'000; ++line) {
      cos += comment;
    }
    cos += "  outv 1\nendm\n";
  }
  cos += "outv sorq 2 8 3 1\n";
  ASSERT_GT(cos.size(), 2u * link::kBlockSize);
  const std::string file = testing::temporary_path("cos");
  std::ofstream(file, std::ios::binary) << cos;
  const Ran ran = inject({"--cos", file});
  EXPECT_EQ(ran.exit_code, 0) << ran.err;
  EXPECT_EQ(ran.out, "1\n");
  std::remove(file.c_str());
}

TEST(InjectAndStandIn, ACosFilesErrorNamesThePartAndItsLineInTheFile) {
  StandIn game;
  ASSERT_TRUE(game.ready());
  const Ran ran = inject({"--cos", "-"},
                         "scrp 2 8 53200 1\n  outs \"a\"\nendm\n\nscrp 2 8 53200 9\n  outs "
                         "\"b\"\n\n  frob\nendm\nsetv va00 1\n");
  EXPECT_EQ(ran.exit_code, 4);
  EXPECT_EQ(ran.out, "Error: unknown command \"frob\" at line 3, column 3\n");
  EXPECT_THAT(ran.err, ::testing::StartsWith("-:8:3: Error: unknown command \"frob\"\n"
                                             "quorlin-inject: the game reported that error in "
                                             "the event script 2 8 53200 9 of standard input\n"));
  EXPECT_THAT(ran.err, HasSubstr("sent before it, and taken by the game: the event script 2 8 "
                                 "53200 1\n"));
  // The first script answers 1, the failed one 0, and va00 is still 0 because the install script
  // that would set it to 1 was not run.
  EXPECT_EQ(inject({"outv sorq 2 8 53200 1 outv sorq 2 8 53200 9 outv va00"}).out, "100\n")
      << "the part that failed and those after it were not installed";
}

TEST(InjectAndStandIn, ACommandsErrorIsToldAtItsPlaceForEditors) {
  StandIn game;
  ASSERT_TRUE(game.ready());
  const Ran argument = inject({"outv 1\nfrob 2"});
  EXPECT_EQ(argument.exit_code, 4);
  EXPECT_EQ(argument.out, "Error: unknown command \"frob\" at line 2, column 1\n");
  EXPECT_EQ(argument.err, "command:2:1: Error: unknown command \"frob\"\n");
  // Standard input is named "-" where an argument is named "command". The 5 is the thirteenth
  // character of "outv 1 outs 5".
  EXPECT_EQ(inject({}, "outv 1 outs 5").err,
            "-:1:13: Error: expected a string in quotes, found \"5\"\n");
}

TEST(InjectAndStandIn, ACosFileGoesAsTheEnginesRequestForms) {
  // With --echo the reply is the request itself, so the output shows what was sent, request by
  // request.
  StandIn game({"--echo"});
  ASSERT_TRUE(game.ready());
  const std::string file = "scrp 2 8 53200 12\nouts \"e\"\nendm\nouts \"i\"\nrscr\nouts \"r\"\n";
  const Ran installed = inject({"--cos", "-"}, file);
  EXPECT_EQ(installed.exit_code, 0) << installed.err;
  // The script goes without its endm, and the install script goes under a first line "execute".
  // The part after rscr is not sent, as it is for removal only.
  EXPECT_EQ(installed.out, "scrp 2 8 53200 12\nouts \"e\"\nexecute\n\nouts \"i\"\n");
  const Ran removed = inject({"--cos", "-", "--remove"}, file);
  EXPECT_EQ(removed.out, "execute\nouts \"r\"\n");
  const Ran dry = inject({"--cos", "-", "--dry-run"}, file);
  EXPECT_EQ(dry.exit_code, 0) << dry.err;
  // Each request is headed by a comment line that says which part it is and where it begins. The
  // requests below the headings are the same two that the first run sent.
  EXPECT_EQ(dry.out,
            "* the event script 2 8 53200 12, from line 1 of standard input:\n"
            "scrp 2 8 53200 12\nouts \"e\"\n"
            "* the install script, from line 4 of standard input:\n"
            "execute\n\nouts \"i\"\n");
  const Ran no_removal = inject({"--cos", "-", "--remove"}, "outs \"i\"\n");
  EXPECT_EQ(no_removal.exit_code, 1);
  EXPECT_THAT(no_removal.err, HasSubstr("standard input has no removal script"));
  // A script without endm has no known end, so the file is refused with the place of its scrp line
  // and exit 1, the status for what cannot be sent.
  const Ran unterminated = inject({"--cos", "-"}, "outs \"i\"\nscrp 1 2 3 4\n");
  EXPECT_EQ(unterminated.exit_code, 1);
  EXPECT_THAT(unterminated.err,
              ::testing::StartsWith("-:2:1: the event script 1 2 3 4 that begins at line 2"));
}

TEST(InjectAndStandIn, AnotherGamesNamesFollowItsName) {
  StandIn game({"--game", "Docking Station"});
  ASSERT_TRUE(game.ready());
  EXPECT_THAT(testing::objects_left("Docking%20Station_mem"), ::testing::SizeIs(1));
  const Ran ran = inject({"--game", "Docking Station", "outv 3"});
  EXPECT_EQ(ran.exit_code, 0) << ran.err;
  EXPECT_EQ(ran.out, "3\n");
  // This also tries the form with "=". No game has that name, so the program waits in vain and
  // exits 3.
  const Ran other = inject({"--game=Creatures 3", "outv 3"});
  EXPECT_EQ(other.exit_code, 3) << "no game side of that name";
}

// The text rule, against a stand-in that answers with the request itself,
// so that what reached the game comes back: each case's reply is what the
// game got, printed by the rule, after the line "execute" that a game with
// the engine's header is sent first.
TEST(InjectAndStandIn, CharactersGoInAndComeOutAsCharacters) {
  StandIn game({"--echo"});
  ASSERT_TRUE(game.ready());
  // The bytes 128 to 255 in a row are not UTF-8, as 128 cannot begin a character there. The input
  // is therefore read as one character for each byte.
  std::string all_high;
  for (int k = 128; k < 256; ++k) {
    all_high += static_cast<char>(k);
  }
  std::string all_high_utf8;
  for (int k = 128; k < 256; ++k) {
    // The two UTF-8 bytes of a character from U+0080 to U+00FF: for E9, the upper bits give C3 and
    // the lower six give A9.
    all_high_utf8 += static_cast<char>(0xC0 | (k >> 6));
    all_high_utf8 += static_cast<char>(0x80 | (k & 0x3F));
  }
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
    int exit_code;
    std::string out;  // or, when the exit is 1, a part of the error
  };
  // The game takes one byte for a character, so U+00FF is the last that can be sent. The euro sign
  // and 日 lie above it and are refused at column 7, counted in characters after the four letters,
  // the space and the quote. With --bytes nothing is converted either way. In the last row "-5"
  // comes after the command has begun, so it is text and not an option.
  const Case cases[] = {
      {"an argument with é", {"outs \"caf\xC3\xA9\""}, "", 0, "outs \"caf\xC3\xA9\"\n"},
      {"an argument with U+0080", {"outs \"\xC2\x80\""}, "", 0, "outs \"\xC2\x80\"\n"},
      {"an argument with €", {"outs \"\xE2\x82\xAC\""}, "", 1, "U+20AC at line 1, column 7"},
      {"an argument with 日",
       {"outv 1\nouts \"\xE6\x97\xA5\""},
       "",
       1,
       "U+65E5 at line 2, column 7"},
      {"a UTF-8 file", {"-f", "-"}, "outs \"caf\xC3\xA9\"", 0, "outs \"caf\xC3\xA9\"\n"},
      {"a Latin-1 file", {"-f", "-"}, "outs \"caf\xE9\"", 0, "outs \"caf\xC3\xA9\"\n"},
      {"standard input", {}, "outs \"caf\xC3\xA9\"", 0, "outs \"caf\xC3\xA9\"\n"},
      {"every high byte, not UTF-8", {"-f", "-"}, all_high, 0, all_high_utf8 + "\n"},
      {"--bytes, both ways", {"--bytes", "-f", "-"}, "caf\xC3\xA9", 0, "caf\xC3\xA9\n"},
      {"--bytes with a Latin-1 file", {"--bytes", "-f", "-"}, all_high, 0, all_high + "\n"},
      {"options only before the command", {"outv", "-5"}, "", 0, "outv -5\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Ran ran = inject(c.arguments, c.input);
    EXPECT_EQ(ran.exit_code, c.exit_code) << ran.err;
    if (c.exit_code == 0) {
      // The echoed request starts with the line that the program put before the text; the rest is
      // what the user wrote.
      EXPECT_EQ(ran.out, "execute\n" + c.out);
    } else {
      EXPECT_THAT(ran.err, HasSubstr(c.out));
      // Nothing on standard output, as a refused text is not sent and so has no reply.
      EXPECT_EQ(ran.out, "");
    }
  }
}

TEST(InjectAndStandIn, ManualResetEventsWorkToo) {
  StandIn game({"--manual-reset"});
  ASSERT_TRUE(game.ready());
  // A manual-reset event stays set until somebody resets it. Two commands in a row would show a
  // leftover signal: the second would be answered too soon, with the wrong reply.
  for (const char* command : {"outv 1", "outv 2"}) {
    const Ran ran = inject({command});
    EXPECT_EQ(ran.exit_code, 0);
    // Skips the five characters of "outv ", which leaves the number that the game must answer.
    EXPECT_EQ(ran.out, std::string(command + 5) + "\n");
  }
}

TEST(InjectAndStandIn, ALateAnswerWithinTheLimitArrives) {
  StandIn game({"--delay", "1500"});
  ASSERT_TRUE(game.ready());
  const Ran ran = inject({"outv 5"});
  EXPECT_EQ(ran.exit_code, 0);
  EXPECT_EQ(ran.out, "5\n");
  // Shows that the program really waited for the delayed answer, which lies well inside the limit
  // of 5 seconds.
  EXPECT_GE(ran.took, milliseconds(1500));
}

// With no game anywhere, the message names the Wine prefix the user has,
// where the game may be running instead.
TEST(InjectAlone, NoAnswerWithoutARouteNamesTheWinePrefixFound) {
  const std::string home = testing::temporary_path("home");
  std::filesystem::create_directories(home + "/.wine");
  // The registry file is part of what makes the directory look like a prefix. Its content is
  // flushed when the temporary stream ends with this statement.
  std::ofstream(home + "/.wine/system.reg") << "WINE REGISTRY Version 2\n";
  const Ran ran =
      testing::run_program({"/usr/bin/env", "-u", "WINEPREFIX", "HOME=" + home, kInject, "outv 5"});
  EXPECT_EQ(ran.exit_code, 3);
  EXPECT_THAT(ran.err, HasSubstr("\nA Wine prefix is at " + home +
                                 "/.wine: if the game runs there, start Quorlin with --wine"));
  std::filesystem::remove_all(home);
}

// "--wine nope" takes nope for the command: the message about the prefix
// it looked in instead says so, and how to name such a prefix.
TEST(InjectAlone, APrefixTakenForTheCommandIsSaid) {
  const std::string home = testing::temporary_path("home");
  // A home without a .wine in it, so that the default prefix is missing and the program has to
  // explain why it looked there.
  std::filesystem::create_directories(home);
  const Ran ran = testing::run_program(
      {"/usr/bin/env", "-u", "WINEPREFIX", "HOME=" + home, kInject, "--wine", "nope", "outv 1"});
  // Removed before the possible skip, which returns from the test at once.
  std::filesystem::remove_all(home);
  if (ran.err.find("Wine is not installed") != std::string::npos) {
    GTEST_SKIP() << "Wine is not installed here";
  }
  EXPECT_EQ(ran.exit_code, 1);
  EXPECT_THAT(ran.err, HasSubstr("/.wine\" does not exist"));
  EXPECT_THAT(ran.err, HasSubstr("(the word after --wine, \"nope\", was taken for the command, as "
                                 "it is not a path; for a prefix of that name write --wine=nope or "
                                 "--wine ./nope)"));
}

TEST(InjectAndStandIn, NoAnswerExitsThreeAfterTheLimit) {
  StandIn game({"--silent"});
  ASSERT_TRUE(game.ready());
  const Ran ran = inject({"outv 5"});
  EXPECT_EQ(ran.exit_code, 3);
  EXPECT_EQ(ran.out, "");
  EXPECT_EQ(ran.err, kNoAnswer);
  // The lower bound shows that the program waited its full limit, the upper one that it gave up
  // soon after.
  EXPECT_GE(ran.took, milliseconds(5000));
  EXPECT_LT(ran.took, milliseconds(6000));
}

// Without an answer, a game that has the request may yet run it; a route
// that says why there was none has said whether the game had it.
TEST(InjectAndStandIn, ACosFileWithoutAnAnswerSaysItMayYetRunOnlyWhenTheGameHasIt) {
  StandIn game({"--silent"});
  ASSERT_TRUE(game.ready());
  const std::string file = "scrp 2 8 53200 12\nouts \"e\"\nendm\nouts \"i\"\n";
  const Ran held = inject({"--cos", "-"}, file);
  EXPECT_EQ(held.exit_code, 3);
  EXPECT_THAT(held.err, HasSubstr("that was for the event script 2 8 53200 12; it may yet run\n"));
  // Nobody listens on this port, so the request cannot have reached a game, and the words "may yet
  // run" would be wrong.
  const Ran unsent =
      inject({"--tcp=" + std::to_string(testing::unused_port()), "--cos", "-"}, file);
  EXPECT_EQ(unsent.exit_code, 3);
  EXPECT_THAT(unsent.err, HasSubstr("nothing answers on port"));
  EXPECT_THAT(unsent.err, HasSubstr("that was for the event script 2 8 53200 12\n"));
  EXPECT_THAT(unsent.err, ::testing::Not(HasSubstr("may yet run")));
}

TEST(InjectAndStandIn, AnOversizedCommandIsRefusedAndTheBlockUntouched) {
  StandIn game({"--block-size", "4096"});
  ASSERT_TRUE(game.ready());
  kernel::Kernel& k = kernel::system_kernel();
  const kernel::ScopedHandle block(
      k, k.create_mapping(std::string(link::kGameNames.block), link::kBlockSize));
  const kernel::ScopedView view(k, k.map_view(block.get()));
  ASSERT_EQ(view.get().size, 4096u);
  const std::vector<unsigned char> before(view.get().address, view.get().address + 4096);

  // A block of 4,096 bytes less 24 for the header and 1 for the terminating zero holds 4,071
  // characters. These 4,072 are too many even before "execute" and its line feed add 8.
  const Ran ran = inject({"-f", "-"}, std::string(4072, 'x'));
  EXPECT_EQ(ran.exit_code, 1);
  EXPECT_EQ(ran.out, "");
  EXPECT_THAT(ran.err, HasSubstr("4,072 characters long, and 4,080 with the line \"execute\" that "
                                 "the game takes first, but the game's block takes at most 4,071"));
  // The header is compared too, so not even a size or a code may have been written before the
  // refusal.
  EXPECT_EQ(std::vector<unsigned char>(view.get().address, view.get().address + 4096), before);

  // The outs, the space and the two quotes are 7 characters, so the command has 4,062 and, with
  // the 8 of the first line, 4,070: one less than the block can take.
  const Ran fits = inject({"-f", "-"}, "outs \"" + std::string(4055, 'y') + "\"");
  EXPECT_EQ(fits.exit_code, 0) << fits.err;
  EXPECT_EQ(fits.out, std::string(4055, 'y') + "\n");
}

TEST(InjectAndStandIn, AReplyWithoutTerminatorStopsAtTheEndOfTheBlock) {
  StandIn game({"--block-size", "4096", "--no-terminator"});
  ASSERT_TRUE(game.ready());
  const Ran ran = inject({"outv 1"});
  EXPECT_EQ(ran.exit_code, 0);
  // With no zero to end it, the reply is everything after the header, 4,072 characters. Reading
  // must stop there, as memory behind the view is not the block's.
  EXPECT_EQ(ran.out, pattern(4096 - 24) + "\n");
}

TEST(InjectAndStandIn, ReplySizeAndOnce) {
  StandIn game({"--reply-size", "100000", "--once"});
  ASSERT_TRUE(game.ready());
  const Ran ran = inject({"outv 1"});
  EXPECT_EQ(ran.exit_code, 0);
  EXPECT_EQ(ran.out, pattern(100000) + "\n");
  EXPECT_EQ(game.wait(), 0) << "--once must end the stand-in after one request";
}

// The header names the game's process, which is watched while it has the
// command: its end is told at once, not after the wait's limit.
TEST(InjectAndStandIn, AStandInKilledMidExchangeIsToldAtOnceAndANewOneServes) {
  {
    StandIn game({"--delay", "3000"});
    ASSERT_TRUE(game.ready());
    Ran ran;
    std::thread injecting([&] { ran = inject({"outv 9"}); });
    // Time for the command to reach the game, but far less than its delay of 3 seconds, so that
    // the kill falls into the exchange.
    std::this_thread::sleep_for(milliseconds(500));
    EXPECT_EQ(game.stop(SIGKILL), 128 + SIGKILL);
    // Only after the join may ran be read, as the other thread writes it.
    injecting.join();
    EXPECT_EQ(ran.exit_code, 3);
    EXPECT_EQ(ran.err, "the game closed while it had your command\n");
    EXPECT_LT(ran.took, milliseconds(2000));
  }
  StandIn again;
  ASSERT_TRUE(again.ready());
  const Ran ran = inject({"outv 10"});
  EXPECT_EQ(ran.exit_code, 0) << ran.err;
  EXPECT_EQ(ran.out, "10\n");
  EXPECT_EQ(again.stop(SIGTERM), 0);
  EXPECT_THAT(game_objects_left(), ::testing::IsEmpty());
}

// Every place to wait for the answer held by others: the request is never
// written, so the game never runs it.
TEST(InjectAndStandIn, NoPlaceToWaitForTheAnswerMeansTheCommandIsNotSent) {
  StandIn game;
  ASSERT_TRUE(game.ready());
  kernel::Kernel& k = kernel::system_kernel();
  std::vector<std::unique_ptr<kernel::ScopedHandle>> holders;
  // The bound only keeps a failure from looping for ever; the loop normally ends at the first
  // handle that gets no slot.
  for (int k_th = 0; k_th < 1000; ++k_th) {
    auto holder = std::make_unique<kernel::ScopedHandle>(
        k, k.create_event(link::kGameNames.result, kernel::EventMode::kAutoReset));
    if (!k.keep_waiter_slot(holder->get())) {
      // The holder that got no slot is dropped here and not kept, so the list holds exactly the
      // slots that are taken.
      break;
    }
    holders.push_back(std::move(holder));
  }
  // All places of the event are now held by this process, and the program started next finds none.
  ASSERT_EQ(holders.size(), 128u);
  const Ran refused = inject({"setv va00 5"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_THAT(refused.err, HasSubstr("other programs hold every place to wait in it, so the "
                                     "command was not sent"));
  // Frees the slots, so that the next run can wait for its answer.
  holders.clear();
  const Ran after = inject({"outv va00"});
  EXPECT_EQ(after.exit_code, 0) << after.err;
  // Had the refused command been written to the block after all, va00 would be 5.
  EXPECT_EQ(after.out, "0\n");
}

TEST(InjectAndStandIn, OnlyOneStandInRunsAtATime) {
  StandIn game;
  ASSERT_TRUE(game.ready());
  const Ran second = testing::run_program({kStandIn});
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_THAT(second.err, HasSubstr("another quorlin-standin is already running"));
  // The second start must not disturb the objects of the first on its way out.
  EXPECT_EQ(inject({"outv 3"}).out, "3\n") << "the first one still serves";
}

// A run that ends before any game is needed. Either text may be empty, which then demands nothing
// of that output.
struct UsageCase {
  const char* program;
  std::vector<std::string> arguments;
  int exit_code;
  const char* out;  // expected start of standard output
  const char* err;  // expected part of standard error
};

std::vector<std::string> our_objects_left() {
  std::vector<std::string> left = game_objects_left();
  for (const std::string& name : testing::objects_left("Quorlin%20late")) {
    left.push_back(name);
  }
  return left;
}

// Waits until the program has opened the result event, which it does only
// once it takes interrupts as a cue to end cleanly.
void wait_until_waiting() {
  const auto deadline = std::chrono::steady_clock::now() + milliseconds(5000);
  // The object is visible from outside, so this needs no guess at how long the start takes. After
  // 5 seconds it returns all the same and leaves the failure to the checks that follow.
  while (testing::objects_left("Creatures%20Village_result").empty() &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(5));
  }
}

TEST(InjectAlone, AnInterruptedWaitReleasesEverythingAndExitsWithTheSignalsCode) {
  struct Case {
    int signal;
    int exit_code;
  };
  // The codes are 128 plus the signal's number: 2 gives 130, 15 gives 143 and 1 gives 129.
  for (const Case c : {Case{SIGINT, 130}, Case{SIGTERM, 143}, Case{SIGHUP, 129}}) {
    SCOPED_TRACE(c.signal);
    testing::Background program({kInject, "outv 1"});
    // A signal sent before the program is ready for it would end the process in the default way,
    // without the message and the cleaning up.
    wait_until_waiting();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(program.stop(c.signal), c.exit_code);
    // Nobody answers here, so a program that ignored the signal would stay for the rest of its 5
    // seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(1000));
    EXPECT_THAT(program.err(), HasSubstr("interrupted before the game answered"));
    EXPECT_THAT(our_objects_left(), ::testing::IsEmpty());
  }
}

// While another program keeps the turn, Ctrl+C ends the wait for it.
TEST(InjectAndStandIn, AnInterruptWhileWaitingForTheTurnExitsAsInterrupted) {
  StandIn game;
  ASSERT_TRUE(game.ready());
  kernel::Kernel& k = kernel::system_kernel();
  const kernel::ScopedHandle block(k, k.create_mapping(link::kGameNames.block, link::kBlockSize));
  // The turn is named after the game and lets one program at a time use the block. This test holds
  // it to the end of its scope, so the program below cannot get past waiting for it.
  const kernel::ScopedHandle turn(
      k, k.take_turn(link::turn_name(link::kGameNames), milliseconds(1000)));
  ASSERT_TRUE(turn.get());
  testing::Background program({kInject, "setv va00 5"});
  std::this_thread::sleep_for(milliseconds(500));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(program.stop(SIGINT), 130);
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(1000));
  EXPECT_THAT(program.err(), HasSubstr("interrupted"));
  // The other outcome of this wait is that the turn is not given up in time; an interrupt must not
  // be reported as that.
  EXPECT_THAT(program.err(), ::testing::Not(HasSubstr("another Quorlin program")));
}

TEST(InjectAlone, AZeroByteInsideACommandIsRefusedWithItsPlaceAndNothingIsSent) {
  const std::string file = testing::temporary_path("zero");
  {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    // Written by length, as a function for strings would stop at the zero after "ab". The zero is
    // the third of the five bytes, hence column 3.
    std::fwrite("ab\0cd", 1, 5, out);
    std::fclose(out);
  }
  const Ran ran = inject({"-f", file});
  std::remove(file.c_str());
  EXPECT_EQ(ran.exit_code, 1);
  EXPECT_THAT(ran.err, HasSubstr("a 0 byte at line 1, column 3"));
  EXPECT_LT(ran.took, milliseconds(1000)) << "nothing was sent, so nothing was awaited";
  EXPECT_THAT(our_objects_left(), ::testing::IsEmpty());
}

// Ctrl+C while the game is slow, then two more commands: each gets its own
// reply, and the old one is said to be discarded.
TEST(InjectAndStandIn, AfterAnInterruptTheLateAnswerIsDiscardedAndNotRunAsACommand) {
  StandIn game({"--delay", "1000"});
  ASSERT_TRUE(game.ready());
  {
    testing::Background first({kInject, "outv 333"});
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_EQ(first.stop(SIGINT), 130);
  }
  // This run comes while the game is still busy with the first command. It has to let the answer
  // 333 pass and take only its own.
  const Ran second = inject({"outv 444"});
  EXPECT_EQ(second.exit_code, 0) << second.err;
  EXPECT_EQ(second.out, "444\n");
  EXPECT_THAT(second.err, HasSubstr("late answer to an earlier command came first and was "
                                    "discarded: \"333\""));
  const Ran third = inject({"outv 5"});
  EXPECT_EQ(third.exit_code, 0) << third.err;
  EXPECT_EQ(third.out, "5\n");
  // The late answer is used up by the second run, so the third has nothing to report.
  EXPECT_EQ(third.err, "");
}

TEST(InjectAndStandIn, UsageHelpAndVersion) {
  // Exit 2 is for a command line that cannot be understood, 1 for one that is understood but
  // cannot be carried out, such as a file that does not open.
  const UsageCase cases[] = {
      {kInject, {"--version"}, 0, "quorlin-inject 1.1\n", ""},
      {kInject, {"--help"}, 0, "Usage: quorlin-inject", ""},
      {kInject, {"--bogus"}, 2, "", "unknown option \"--bogus\""},
      {kInject, {"-f", "/nonexistent/x.cos"}, 1, "", "could not open \"/nonexistent/x.cos\""},
      {kStandIn, {"--version"}, 0, "quorlin-standin 1.1\n", ""},
      {kStandIn, {"--help"}, 0, "Usage: quorlin-standin", ""},
      {kStandIn, {"--delay", "soon"}, 2, "", "--delay needs a whole number"},
  };
  for (const UsageCase& c : cases) {
    std::vector<std::string> argv = {c.program};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    SCOPED_TRACE(argv.back());
    const Ran ran = testing::run_program(argv);
    EXPECT_EQ(ran.exit_code, c.exit_code);
    // Only as much of the output is compared as the case gives, since the help goes on after its
    // first words.
    EXPECT_EQ(ran.out.substr(0, std::string(c.out).size()), c.out);
    EXPECT_THAT(ran.err, HasSubstr(c.err));
  }
}

// Many commands through one route: each line a command, each reply a line.
TEST(InjectAndStandIn, EachSendsEveryLineAndPrintsEveryReply) {
  StandIn game;
  ASSERT_TRUE(game.ready());
  std::string lines;
  std::string replies;
  for (int i = 1; i <= 300; ++i) {
    // Even lines end in CR LF and odd ones in LF; neither ending may become part of a command.
    lines += "outv " + std::to_string(i) + (i % 2 == 0 ? "\r\n" : "\n");
    replies += std::to_string(i) + "\n";
  }
  // The empty line and the one with only spaces are no commands, so they add no reply. The last
  // command counts although no line feed ends it.
  const Ran ran = inject({"--each"}, lines + "\n  \nouts \"last, without a line feed\"");
  EXPECT_EQ(ran.exit_code, 0) << ran.err;
  EXPECT_EQ(ran.out, replies + "last, without a line feed\n");
  EXPECT_EQ(ran.err, "");

  const char commands[] = "outs \"a\"\nouts \"b\"\0outv 2\0";
  // With -0 a command ends at a zero byte. The length is given because the text holds zeros; it
  // leaves out the one that the compiler adds but keeps the one written at the end.
  const Ran records = inject({"--each", "-0"}, std::string(commands, sizeof commands - 1));
  EXPECT_EQ(records.exit_code, 0) << records.err;
  // In two pieces, because "\02" in one literal would be read as a single byte with the value 2.
  // The replies end in zeros as the commands do: "ab" from the two lines of the first, then "2".
  const char replies_0[] =
      "ab\0"
      "2\0";
  EXPECT_EQ(records.out, std::string(replies_0, sizeof replies_0 - 1))
      << "a command may span lines";
}

// The input's writer is still there but silent: the wait for the next line
// must end at the interrupt, and nothing more is sent.
TEST(InjectAndStandIn, EachEndsAtOnceOnAnInterruptWhileItWaitsForInput) {
  StandIn game;
  ASSERT_TRUE(game.ready());
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    const std::string fifo = testing::temporary_path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const std::string first = "setv game \"each\" 1\n";
    ASSERT_EQ(::write(writer, first.data(), first.size()), static_cast<ssize_t>(first.size()));
    ASSERT_EQ(inject({"setv game \"each\" 0"}).exit_code, 0);
    testing::Background running({kInject, "--each"}, fifo);
    // Its first line has been sent once the game has it; it waits after that.
    for (int i = 0; i < 1000 && inject({"outv game \"each\""}).out != "1\n"; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(inject({"outv game \"each\""}).out, "1\n");
    const auto stopped = std::chrono::steady_clock::now();
    EXPECT_EQ(running.stop(signal), 128 + signal) << running.err();
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(1));
    EXPECT_EQ(running.err(), "");
    const std::string more = "setv game \"each\" 2\n";
    ASSERT_EQ(::write(writer, more.data(), more.size()), static_cast<ssize_t>(more.size()));
    ::close(writer);
    std::remove(fifo.c_str());
    EXPECT_EQ(inject({"outv game \"each\""}).out, "1\n");
  }
}

// On a terminal (here script(1)'s), a reply's controls are shown, not obeyed;
// --raw and a pipe get them as they are.
TEST(InjectAndStandIn, ARepliesControlCharactersAreShownEscapedOnATerminal) {
  StandIn game;
  ASSERT_TRUE(game.ready());
  const std::string file = testing::temporary_path("caos");
  std::ofstream(file, std::ios::binary) << "outs \"\x1b[2Jhi\r\"";
  const std::string run = std::string(kInject) + " -f " + file;
  const Ran shown = testing::run_program({"/usr/bin/script", "-qec", run, "/dev/null"});
  EXPECT_EQ(shown.out, "\\x1b[2Jhi\\x0d\r\n");
  const Ran raw = testing::run_program({"/usr/bin/script", "-qec", run + " --raw", "/dev/null"});
  EXPECT_EQ(raw.out, "\x1b[2Jhi\r\r\n");
  EXPECT_EQ(inject({"-f", file}).out, "\x1b[2Jhi\r\n");
  std::remove(file.c_str());
}

TEST(InjectAndStandIn, EachStopsAtTheFirstFailureAndKeepGoingGoesOnToTheHighestStatus) {
  StandIn game;
  ASSERT_TRUE(game.ready());
  // The second command fails in the game, with status 4, and the third is refused before it is
  // sent, with status 1, because of the euro sign.
  const std::string commands = "outv 1\nfrob 2\nouts \"\xe2\x82\xac\"\noutv 4\n";
  const Ran stopped = inject({"--each"}, commands);
  EXPECT_EQ(stopped.exit_code, 4);
  EXPECT_EQ(stopped.out, "1\nError: unknown command \"frob\" at line 1, column 1\n");
  EXPECT_THAT(stopped.err, HasSubstr("command 2 (frob 2): the game reported an error in it"));

  const Ran going = inject({"--each", "--keep-going"}, commands);
  // The statuses are 0, 4, 1 and 0. The highest counts, not the last, so the good command at the
  // end does not hide the error.
  EXPECT_EQ(going.exit_code, 4);
  EXPECT_EQ(going.out, "1\nError: unknown command \"frob\" at line 1, column 1\n\n4\n")
      << "a command without a reply prints an empty one, so that replies pair up";
  EXPECT_THAT(going.err, HasSubstr("command 3 (outs \"\xe2\x82\xac\"): the text holds"));

  const Ran refused = inject({"--each"}, "outv 1\nouts \"\xe2\x82\xac\"\noutv 3\n");
  EXPECT_EQ(refused.exit_code, 1);
  // A command that is refused before sending also stops the run: outv 3 has no reply here.
  EXPECT_EQ(refused.out, "1\n");
}

// As editors read it: the place in the input, counted from the command's
// own start there, whichever line or record it is.
TEST(InjectAndStandIn, EachNamesAnErrorsPlaceInItsInput) {
  StandIn game;
  ASSERT_TRUE(game.ready());
  const std::string file = testing::temporary_path("each.caos");
  std::ofstream(file) << "outv 1\n\noutv 2 frob\n";
  const Ran lines = inject({"--each", "-f", file}, "");
  EXPECT_EQ(lines.exit_code, 4);
  EXPECT_THAT(lines.err, HasSubstr(file + ":3:8: Error: unknown command \"frob\"\n"));
  const char records[] = "outv 1\0outs \"a\"\n  frob\0outv 5 frob\0";
  // The run has to keep going, or the error in the second record would hide the one in the third.
  const Ran spanning =
      inject({"--each", "-0", "--keep-going"}, std::string(records, sizeof records - 1));
  EXPECT_THAT(spanning.err, HasSubstr("-:2:3: Error: unknown command \"frob\"\n"));
  EXPECT_THAT(spanning.err, HasSubstr("-:2:15: Error: unknown command \"frob\"\n"))
      << "a record that begins within a line counts its columns from there";
  std::remove(file.c_str());
}

TEST(InjectAndStandIn, WatchSendsTheCommandAgainUntilCtrlCAndExitsZero) {
  StandIn game({"--delay", "200"});
  ASSERT_TRUE(game.ready());
  const std::string out = testing::temporary_path("watch");
  testing::Background watching(
      {"/bin/sh", "-c", std::string("exec ") + kInject + " --watch 50 'outv 7' >" + out});
  std::this_thread::sleep_for(milliseconds(1200));
  // Ctrl+C is the normal end of a watch, so the status is 0 here and not the 130 of an interrupted
  // command.
  EXPECT_EQ(watching.stop(SIGINT), 0) << watching.err();
  std::ifstream printed(out);
  std::string line;
  int replies = 0;
  while (std::getline(printed, line)) {
    // Each reply stands behind the time of day, to the millisecond.
    EXPECT_THAT(line,
                ::testing::MatchesRegex("[0-9][0-9]:[0-9][0-9]:[0-9][0-9]\\.[0-9][0-9][0-9] 7"));
    ++replies;
  }
  EXPECT_GE(replies, 2) << "the command was not sent again";
  std::remove(out.c_str());
}

}  // namespace
}  // namespace quorlin::cli
