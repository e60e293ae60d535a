// The TCP route against a fake engine that behaves as openc2e does, and
// its port files in a home of the test's own.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "link/socket_queues.h"
#include "route/automatic_route.h"
#include "route/tcp_route.h"
#include "support/fake_engine.h"
#include "support/run_program.h"
#include "support/standin_process.h"
#include "support/test_process.h"

namespace quorlin::link {
namespace {

using route::AutomaticRoute;
using route::EngineFound;
using route::TcpRoute;
using std::chrono::milliseconds;
using testing::FakeEngine;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A limit no exchange here should reach: tests that pass it expect another ending first.
constexpr milliseconds kLong{20'000};

// The reply repeats the request as the engine took it, without the closing rscr, so a test can
// read from the reply what was sent.
std::string echo(const std::string& request) { return "ran: " + request; }

struct RequestCase {
  const char* name;
  std::string text;
  std::string sent;
};

// GoogleTest finds this by its name and prints the case's name on a failure, in place of the
// struct's raw bytes.
void PrintTo(const RequestCase& c, std::ostream* out) { *out << c.name; }

class TcpRequest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(TcpRequest, EndsWithTheEnginesTerminatorInLineFeeds) {
  EXPECT_EQ(tcp_request(GetParam().text), GetParam().sent);
}

// CR LF and a lone CR each become one line feed. A first line is dropped only if it is exactly
// "execute", so "executes" and a later "execute" stay. A line "rscr" of the command's own serves
// as the terminator: nothing after it is sent, and no second one is added.
INSTANTIATE_TEST_SUITE_P(
    Cases, TcpRequest,
    ::testing::Values(
        RequestCase{"one_line", "outs \"hi\"", "outs \"hi\"\nrscr\n"},
        RequestCase{"empty", "", "\nrscr\n"},
        RequestCase{"crlf_and_cr", "outv 1\r\nouts \"a\"\routv 2",
                    "outv 1\nouts \"a\"\noutv 2\nrscr\n"},
        RequestCase{"execute_line_dropped", "execute\nouts \"x\"", "outs \"x\"\nrscr\n"},
        RequestCase{"execute_line_with_crlf", "execute\r\nouts \"x\"", "outs \"x\"\nrscr\n"},
        RequestCase{"execute_alone", "execute", "\nrscr\n"},
        RequestCase{"execute_later_kept", "outv 1\nexecute", "outv 1\nexecute\nrscr\n"},
        RequestCase{"executes_is_a_command", "executes\nouts \"x\"",
                    "executes\nouts \"x\"\nrscr\n"},
        RequestCase{"own_rscr_line_ends_it", "outv 1\nrscr\nouts \"later\"", "outv 1\nrscr\n"},
        RequestCase{"high_bytes_as_they_are", "outs \"\xe9\xff\"", "outs \"\xe9\xff\"\nrscr\n"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(TcpRoute, SendsTheRequestAndReadsTheReplyUntilTheClose) {
  const FakeEngine engine(echo);
  TcpRoute route(engine.port());
  // The CR LF must arrive as one line feed, while the byte E9, which is not valid UTF-8 here, must
  // pass unchanged both ways.
  const ExchangeResult result = route.exchange("outv 1\r\nouts \"\xe9\"", kLong, nullptr);
  EXPECT_EQ(result.outcome, Outcome::kAnswered);
  EXPECT_EQ(result.reply, "ran: outv 1\nouts \"\xe9\"\n");
  EXPECT_EQ(route.exchange("outv 2", kLong, nullptr).reply, "ran: outv 2\n")
      << "one connection for each exchange";
}

TEST(TcpRoute, AnEmptyReplyAndAnExceptionAreBothAnswers) {
  const FakeEngine silent([](const std::string&) { return std::string(); });
  const ExchangeResult empty = TcpRoute(silent.port()).exchange("setv va00 1", kLong, nullptr);
  EXPECT_EQ(empty.outcome, Outcome::kAnswered);
  EXPECT_EQ(empty.reply, "");

  // This engine answers as normally as the silent one. Only the text of its reply makes the
  // outcome kGameError, and answered() still holds because the command did reach the engine.
  const FakeEngine failing(
      [](const std::string&) { return std::string("### EXCEPTION: Command not found: cmd foob"); });
  const ExchangeResult error = TcpRoute(failing.port()).exchange("foob 1", kLong, nullptr);
  EXPECT_EQ(error.outcome, Outcome::kGameError);
  EXPECT_TRUE(error.answered());
  EXPECT_EQ(error.reply, "### EXCEPTION: Command not found: cmd foob");
}

TEST(TcpRoute, NothingOnThePortIsToldAtOnceWithWhatToDo) {
  const auto start = std::chrono::steady_clock::now();
  const ExchangeResult result = TcpRoute(testing::unused_port()).exchange("outv 1", kLong, nullptr);
  // A refused connection must end the exchange by itself. Half the limit, 10 seconds, leaves room
  // for a slow machine and still tells a refusal from a wait that ran out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, kLong / 2) << "it waited for the limit";
  EXPECT_EQ(result.outcome, Outcome::kNoAnswer);
  EXPECT_THAT(result.no_answer_reason, HasSubstr("nothing answers on port"));
  EXPECT_THAT(result.no_answer_reason, HasSubstr("start the game"));
}

TEST(TcpRoute, AnEngineThatTakesTheCommandButNeverAnswersRunsOutTheLimit) {
  const FakeEngine engine(echo, FakeEngine::Manner::kNeverAnswer);
  const ExchangeResult result =
      TcpRoute(engine.port()).exchange("outv 1", milliseconds(300), nullptr);
  EXPECT_EQ(result.outcome, Outcome::kNoAnswer);
  EXPECT_THAT(result.no_answer_reason, HasSubstr("gave no answer within 300 ms"));
  // The engine reads a byte at a time, and may not have finished yet.
  for (int i = 0; i < 500 && engine.requests().empty(); ++i) {
    // At most 500 rounds of 10 ms, so about 5 seconds, before the check below decides.
    std::this_thread::sleep_for(milliseconds(10));
  }
  EXPECT_EQ(engine.requests(), std::vector<std::string>{"outv 1\n"});
}

TEST(TcpRoute, GivenUpWhileTheEngineHasTheWholeCommandItSaysItMayYetRun) {
  const FakeEngine engine(echo, FakeEngine::Manner::kNeverAnswer);
  std::atomic<bool> cancel{false};
  std::thread later([&cancel] {
    std::this_thread::sleep_for(milliseconds(300));
    cancel.store(true);
  });
  const ExchangeResult result = TcpRoute(engine.port()).exchange("outv 1", kLong, &cancel);
  later.join();
  EXPECT_EQ(result.outcome, Outcome::kInterrupted);
  EXPECT_THAT(result.no_answer_reason, HasSubstr("had the whole command, so it may yet run"));
}

// A request too big for the socket's buffers, so that it is still being
// sent when the engine stops reading.
std::string big_command() { return "outs \"" + std::string(32 << 20, 'x') + "\""; }

// Waits until the engine has done with `count` connections.
void wait_for_ends(const FakeEngine& engine, int count) {
  // The four counters are the ways a connection can end, so their sum is the number of connections
  // done with. After about 10 seconds the wait gives up without a word, so callers must check the
  // counters they care about.
  for (int i = 0; i < 1000 && engine.replies_written() + engine.replies_to_nobody() +
                                      engine.resets() + engine.unfinished_closes() <
                                  count;
       ++i) {
    std::this_thread::sleep_for(milliseconds(10));
  }
}

TEST(TcpRoute, ARequestStalledIsGivenUpAndNeverReset) {
  // With nobody reading, the socket buffers fill and sending stops part way through the 32 MiB.
  // The 300 ms then runs out while sending, not while waiting for a reply.
  const FakeEngine engine(echo, FakeEngine::Manner::kNeverRead);
  const ExchangeResult stalled =
      TcpRoute(engine.port()).exchange(big_command(), milliseconds(300), nullptr);
  EXPECT_EQ(stalled.outcome, Outcome::kNoAnswer);
  EXPECT_THAT(stalled.no_answer_reason,
              HasSubstr("read none of the command for 300 ms, so the rest was not sent"));
}

TEST(TcpRoute, ARequestCutWhileTheEngineReadsIsEndedSoThatItRefusesAllOfIt) {
  const FakeEngine engine(echo);
  // Set by the second thread while the exchange reads it through a pointer, hence atomic.
  std::atomic<bool> cancel{false};
  // Once the engine has begun to read: it reads a byte at a time, so the
  // rest of 32 MiB is still to come.
  std::thread press_ctrl_c([&cancel, &engine] {
    while (engine.bytes_read() == 0) {
      std::this_thread::sleep_for(milliseconds(1));
    }
    cancel.store(true);
  });
  // Kept in a variable because what the engine took is compared with it at the end.
  const std::string command = big_command();
  const ExchangeResult result = TcpRoute(engine.port()).exchange(command, kLong, &cancel);
  // The thread holds references to the engine and the flag, and a std::thread destroyed while
  // still joinable ends the program.
  press_ctrl_c.join();
  EXPECT_EQ(result.outcome, Outcome::kInterrupted);
  EXPECT_EQ(result.no_answer_reason, "") << "none of it was to run";
  // The exchange may return before the engine has read the ending, so the counters are looked at
  // only once the connection is done with.
  wait_for_ends(engine, 1);
  EXPECT_EQ(engine.resets(), 0);
  EXPECT_EQ(engine.unfinished_closes(), 0) << "a close would have run the half-sent request";
  EXPECT_EQ(engine.replies_to_nobody(), 0) << "the engine's reply was dropped unread";
  ASSERT_EQ(engine.requests().size(), 1u);
  const std::string taken = engine.requests()[0];
  // The fake keeps the first four bytes of kRefusedEnd at the end of the request it records.
  // Taking those four off leaves what came from the command itself.
  ASSERT_THAT(taken, ::testing::EndsWith(std::string(kRefusedEnd.substr(0, 4))));
  const std::string before = taken.substr(0, taken.size() - 4);
  EXPECT_EQ(command.compare(0, before.size(), before), 0) << "the cut is a prefix of the request";
  // Less than 1 MiB of the 32 MiB may have gone out by the cut. The sender must therefore keep
  // close to the engine's reading and not fill the socket buffers ahead of it.
  EXPECT_LT(before.size(), std::size_t{1} << 20) << "the engine was handed more than it had read";
}

TEST(TcpRoute, AReplyNotWaitedForIsStillReadToItsEnd) {
  // The reply starts after 400 ms, twice the limit below, and its 4 MiB are meant to be more than
  // the socket takes at once. The engine can finish writing only if somebody goes on reading after
  // the exchange has run out of time.
  const FakeEngine engine([](const std::string&) {
    std::this_thread::sleep_for(milliseconds(400));
    return std::string(4 << 20, 'r');
  });
  const ExchangeResult result =
      TcpRoute(engine.port()).exchange("outv 1", milliseconds(200), nullptr);
  EXPECT_EQ(result.outcome, Outcome::kNoAnswer);
  wait_for_ends(engine, 1);
  EXPECT_EQ(engine.replies_to_nobody(), 0);
  EXPECT_EQ(engine.replies_written(), 1);
}

TEST(TcpRoute, AnEngineThatClosesBeforeTheEndIsAnErrorThatSaysSo) {
  const FakeEngine engine(echo, FakeEngine::Manner::kCloseEarly);
  try {
    // The size matters: a short command could be wholly sent before the engine closes, and then
    // the close wouldn't fall in the middle of it.
    TcpRoute(engine.port()).exchange(big_command(), kLong, nullptr);
    // FAIL returns from the test and throws nothing by default, so the handler below sees only
    // what the exchange threw.
    FAIL() << "expected an error";
  } catch (const ExchangeError& error) {
    EXPECT_EQ(error.kind(), ErrorKind::kConnection);
    EXPECT_THAT(error.what(), HasSubstr("closed the connection before it had the whole command"));
  }
}

TEST(TcpRoute, AWarningComesOnlyForACommandTheEngineReadsSlowly) {
  const TcpRoute route(std::uint16_t{20001});
  // The bound itself is still without a warning; one byte more brings it.
  EXPECT_EQ(route.warning_for(std::string(kSlowRequest, 'x')), "");
  EXPECT_THAT(route.warning_for(std::string(kSlowRequest + 1, 'x')),
              HasSubstr("the game stands still meanwhile"));
}

// The engine ends a request at its first word rscr, in any case and
// anywhere in a line, and at rscr and a line end even in a comment (each
// measured on openc2e): what follows is not run, and the sender is told
// where the request ends.
TEST(TcpRoute, AWarningNamesThePlaceWhoseRscrEndsTheRequestEarly) {
  const TcpRoute route(std::uint16_t{20001});
  struct Case {
    std::string command;
    std::string warning;
  };
  const std::string cut = " of the command holds \"rscr\", where the engine ends a request";
  const Case cases[] = {
      {"outv 1\nrscr\noutv 2", "line 2, column 1" + cut},
      {"outv 1\r\nrscr\r\noutv 2", "line 2, column 1" + cut},
      {"outv 1\rrscr\routv 2", "line 2, column 1" + cut},
      {"execute\noutv 1 rscr\noutv 2", "line 2, column 8" + cut},
      {"outs \"a\" rscr outs \"b\"", "line 1, column 10" + cut},
      {"outv 1\nRSCR\noutv 2", "line 2, column 1" + cut},
      {"outv 1\n\trscr  \noutv 2", "line 2, column 2" + cut},
      {"outv 1 * rscr\n\noutv 2", "line 1, column 10" + cut},
      {"outv 1 * rscr but not its end\noutv 2", ""},
      {"outv 1\nrscr\n", ""},
      {"outv 1\nrscr\n \t\n\n", ""},
      {"outv 1\nrscr", ""},
      {"outv 1 rscr", ""},
      {"outs \"rscr\" outv 2", ""},
      {"outv 1 rscrx outv 2", ""},
  };
  for (const Case& c : cases) {
    const std::string warning = route.warning_for(c.command);
    // An empty expectation means no warning at all, so it is compared whole; HasSubstr with an
    // empty string would match anything.
    if (c.warning.empty()) {
      EXPECT_EQ(warning, "") << c.command;
    } else {
      EXPECT_THAT(warning, HasSubstr(c.warning)) << c.command;
    }
  }
  // The 12 characters before the spaces take the command past kSlowRequest, and "outv 2" stands
  // after the rscr, so both warnings are due in one text.
  const std::string both = route.warning_for("rscr\noutv 2\n" + std::string(kSlowRequest, ' '));
  EXPECT_THAT(both, HasSubstr("line 1, column 1" + cut));
  EXPECT_THAT(both, HasSubstr("the game stands still meanwhile"));
}

class PortFiles : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(home_); }
  void TearDown() override { std::filesystem::remove_all(home_); }

  // Replaces what the port file held before. The stream is a temporary, closed at the end of the
  // statement, so the text is on disk before a route looks for it.
  void write(const std::string& folder, const std::string& text) {
    std::filesystem::create_directories(home_ + "/" + folder);
    std::ofstream(home_ + "/" + folder + "/port", std::ios::binary) << text;
  }

  // GoogleTest builds a new fixture for each test, so each gets a home of its own and leaves the
  // user's real port files alone.
  const std::string home_ =
      (std::filesystem::temp_directory_path() / ("quorlin-home-" + testing::unique_name("home")))
          .string();
};

TEST_F(PortFiles, TheFirstFileWhoseEngineTakesAConnectionIsUsed) {
  const FakeEngine engine(echo);
  write(".dockingstation", std::to_string(engine.port()));
  // Without a port the route has to find one in the files under home_.
  TcpRoute route(std::nullopt, home_);
  EXPECT_EQ(route.exchange("outv 1", kLong, nullptr).reply, "ran: outv 1\n");

  // The route is the same object as before, so a file that appears between two exchanges must not
  // lead it astray.
  write(".creaturesengine", std::to_string(testing::unused_port()));
  EXPECT_EQ(route.exchange("outv 2", kLong, nullptr).reply, "ran: outv 2\n")
      << "a stale file before a live one is passed over";
}

// What the window showed of where commands go never keeps the next
// exchange from looking again: a game side that came since is reached, and
// one that went is not waited for.
TEST_F(PortFiles, TheAutomaticRouteLooksForTheGameSideAnewAtEachExchange) {
  const std::string game = testing::unique_name("game");
  const FakeEngine engine(echo);
  write(".creaturesengine", std::to_string(engine.port()));
  route::AutomaticRoute route(game_names(game), home_);
  EXPECT_THAT(route.where(), HasSubstr("or else an engine"));
  {
    const testing::StandIn standin({"--game", game});
    ASSERT_TRUE(standin.ready());
    EXPECT_EQ(route.exchange("outv 1", kLong, nullptr).reply, "1");
    EXPECT_THAT(route.where(), ::testing::Not(HasSubstr("or else an engine")));
  }
  EXPECT_EQ(route.warning_for("outv 2"), "");
  EXPECT_EQ(route.exchange("outv 2", kLong, nullptr).reply, "ran: outv 2\n");
}

TEST_F(PortFiles, AStaleFileIsToldWithItsPath) {
  // The line feed after the number is allowed: the file must be told as stale, not as one without
  // a port.
  write(".creaturesengine", std::to_string(testing::unused_port()) + "\n");
  const ExchangeResult result = TcpRoute(std::nullopt, home_).exchange("outv 1", kLong, nullptr);
  EXPECT_EQ(result.outcome, Outcome::kNoAnswer);
  EXPECT_THAT(result.no_answer_reason, HasSubstr(home_ + "/.creaturesengine/port"));
  EXPECT_THAT(result.no_answer_reason, HasSubstr("the engine that wrote it has ended"));
}

TEST_F(PortFiles, NoneIsToldWithEveryPlaceLookedAt) {
  const ExchangeResult result = TcpRoute(std::nullopt, home_).exchange("outv 1", kLong, nullptr);
  EXPECT_EQ(result.outcome, Outcome::kNoAnswer);
  EXPECT_THAT(result.no_answer_reason, HasSubstr("no engine's port file was found"));
  for (const char* folder : {".creaturesengine", ".dockingstation", ".creatures3"}) {
    EXPECT_THAT(result.no_answer_reason, HasSubstr(home_ + "/" + folder + "/port"));
  }
  EXPECT_THAT(result.no_answer_reason, HasSubstr("--tcp=PORT"));
}

TEST_F(PortFiles, APortAmidSpacesAndLineEndsIsRead) {
  const FakeEngine engine(echo);
  write(".creaturesengine",
        std::string(100, ' ') + "\n\t" + std::to_string(engine.port()) + std::string(100, '\n'));
  EXPECT_EQ(TcpRoute(std::nullopt, home_).exchange("outv 1", kLong, nullptr).reply,
            "ran: outv 1\n");
}

TEST_F(PortFiles, AFileWithoutAPortIsAnErrorNamingIt) {
  // Nothing, a word, a port that can't be connected to, a number above 65535, and two numbers
  // where one is wanted.
  for (const char* text : {"", "port", "0", "70000", "20001 20002"}) {
    SCOPED_TRACE(text);
    write(".creaturesengine", text);
    try {
      TcpRoute(std::nullopt, home_).exchange("outv 1", kLong, nullptr);
      FAIL() << "expected an error";
    } catch (const ExchangeError& error) {
      EXPECT_THAT(error.what(), HasSubstr(home_ + "/.creaturesengine/port holds no port number"));
    }
  }
  // Terminal control sequences, among them one that sets the window title and one that clears the
  // screen. The last two bytes are a control character in UTF-8. All must come out as \x and two
  // hex digits.
  write(".creaturesengine", "\x1b]0;owned\x07\x1b[2J9x\xc2\x9b");
  try {
    TcpRoute(std::nullopt, home_).exchange("outv 1", kLong, nullptr);
    FAIL() << "expected an error";
  } catch (const ExchangeError& error) {
    EXPECT_THAT(error.what(), HasSubstr("(\"\\x1B]0;owned\\x07\\x1B[2J9x\\xC2\\x9B\")"))
        << "what the file holds is shown, never played to the terminal";
  }
  const std::string port = home_ + "/.creaturesengine/port";
  // create_directory would fail with a file in the way, and mkfifo below fails if anything at all
  // has the name, so the path is cleared before each.
  std::filesystem::remove(port);
  std::filesystem::create_directory(port);
  EXPECT_THROW(TcpRoute(std::nullopt, home_).exchange("outv 1", kLong, nullptr), ExchangeError);
  std::filesystem::remove(port);
  // A pipe with nobody writing would block a plain open for ever.
  ASSERT_EQ(::mkfifo(port.c_str(), 0600), 0);
  try {
    TcpRoute(std::nullopt, home_).exchange("outv 1", kLong, nullptr);
    FAIL() << "expected an error";
  } catch (const ExchangeError& error) {
    EXPECT_THAT(error.what(), HasSubstr(port + " is not a file"));
  }
}

// A program of another user listening on 127.0.0.1, in a process of its
// own: it tells its port, then how many bytes the one connection brought.
class OtherUsersListener {
 public:
  // The child never leaves serve(). The parent closes its copy of the writing end, so if the child
  // dies early the read meets the end of the pipe instead of waiting for ever, and the port stays
  // 0.
  OtherUsersListener() {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) {
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(pipe_ends[0]);
      serve(pipe_ends[1]);
    }
    ::close(pipe_ends[1]);
    told_ = pipe_ends[0];
    std::uint16_t port = 0;
    if (::read(told_, &port, sizeof port) == static_cast<ssize_t>(sizeof port)) {
      port_ = port;
    }
  }
  // The object owns a child process and a descriptor; a copy would kill and close them a second
  // time.
  OtherUsersListener(const OtherUsersListener&) = delete;
  OtherUsersListener& operator=(const OtherUsersListener&) = delete;
  ~OtherUsersListener() {
    // Only a real child may be signalled: kill with -1, the value after a failed fork, reaches
    // every process this one may signal. SIGKILL is used because serve() loops for ever, and
    // waitpid then clears away the zombie.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (told_ >= 0) {
      ::close(told_);
    }
  }

  std::uint16_t port() const { return port_; }
  // The bytes the connection brought before it closed; -1 if none came.
  long bytes_taken() {
    // Each call takes one connection's count from the pipe, waiting up to 5 seconds. A timeout, a
    // closed pipe and a short read all leave -1, which keeps "no connection" apart from 0, a
    // connection that brought nothing.
    long bytes = -1;
    pollfd entry{told_, POLLIN, 0};
    if (::poll(&entry, 1, 5000) == 1 && ::read(told_, &bytes, sizeof bytes) != sizeof bytes) {
      bytes = -1;
    }
    return bytes;
  }

 private:
  // System calls only: this is a child of a program with threads.
  [[noreturn]] static void serve(int tell) {
    // The group goes first, since without root's user id it could no longer be changed. Real,
    // effective and saved ids are all set, so nothing of root is left. On a failure the child ends
    // before telling a port, and the test sees 0.
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) {
      ::_exit(1);
    }
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The address has port 0, so the kernel picks a free one and getsockname tells which.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ::_exit(1);
    }
    const std::uint16_t port = ntohs(address.sin_port);
    // Told only after listen has succeeded, so whoever learns the port can connect at once.
    [[maybe_unused]] ssize_t ignored = ::write(tell, &port, sizeof port);
    for (;;) {
      const int client = ::accept(listener, nullptr, nullptr);
      long bytes = 0;
      char buffer[256];
      ssize_t got = 0;
      // Reads until the other side closes or stops sending, so the count covers the whole
      // connection.
      while ((got = ::read(client, buffer, sizeof buffer)) > 0) {
        bytes += got;
      }
      // A false reply, which would show up in the result if the exchange took this program for an
      // engine. MSG_NOSIGNAL keeps a peer that has already gone from ending the child with
      // SIGPIPE.
      ignored = ::send(client, "made up", 7, MSG_NOSIGNAL);
      ::close(client);
      ignored = ::write(tell, &bytes, sizeof bytes);
    }
  }

  pid_t pid_ = -1;
  int told_ = -1;
  std::uint16_t port_ = 0;
};

// A port file that names the port of another user's listener.
class OtherUsersPort : public PortFiles {
 protected:
  void SetUp() override {
    PortFiles::SetUp();
    if (::getuid() != 0) {
      GTEST_SKIP() << "needs root, to listen as another user";
    }
    other_ = std::make_unique<OtherUsersListener>();
    ASSERT_NE(other_->port(), 0) << "the other user's listener did not start";
    write(".creaturesengine", std::to_string(other_->port()));
  }

  std::unique_ptr<OtherUsersListener> other_;
};

TEST_F(OtherUsersPort, AListenerOfAnotherUserIsSentNothingWhateverNamesItsPort) {
  for (const std::optional<std::uint16_t> port :
       {std::optional<std::uint16_t>(other_->port()), std::optional<std::uint16_t>()}) {
    SCOPED_TRACE(port ? "a port given" : "a stale port file");
    const ExchangeResult result =
        TcpRoute(port, home_).exchange("setv game \"secret\" 42 outs gnam", kLong, nullptr);
    EXPECT_EQ(result.outcome, Outcome::kNoAnswer);
    EXPECT_EQ(result.reply, "");
    EXPECT_THAT(result.no_answer_reason,
                HasSubstr("is served by a program of another user (uid 65534"));
    EXPECT_EQ(other_->bytes_taken(), 0) << "the command reached the other user's program";
  }
}

// quorlin-inject with the home of the test, and with what the system tells
// of a socket's owner taken away as `diag` and `proc` say.
testing::Ran inject_without(const std::string& home, const std::string& diag,
                            const std::string& proc, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"/usr/bin/env",
                                   "HOME=" + home,
                                   "LD_PRELOAD=" QUORLIN_DIAG_SHIM,
                                   "QUORLIN_TEST_DIAG=" + diag,
                                   "QUORLIN_TEST_PROC=" + proc,
                                   QUORLIN_INJECT_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return testing::run_program(argv);
}

TEST_F(OtherUsersPort, WithoutSockDiagTheTablesOfProcStillTellTheOwner) {
  for (const char* diag : {"refuse", "empty"}) {
    SCOPED_TRACE(diag);
    const testing::Ran ran = inject_without(home_, diag, "", {"--tcp", "outs gnam"});
    EXPECT_EQ(ran.exit_code, 3) << ran.err;
    EXPECT_THAT(ran.err, HasSubstr("is served by a program of another user (uid 65534"));
    EXPECT_EQ(other_->bytes_taken(), 0) << "the command reached the other user's program";
  }
}

TEST_F(OtherUsersPort, WhenNothingTellsTheOwnerAPortFilesPortIsSentNothingAndAGivenOneAWarnedSend) {
  const testing::Ran ran =
      inject_without(home_, "refuse", "refuse", {"--tcp", "setv game \"secret\" 42 outs gnam"});
  EXPECT_EQ(ran.exit_code, 3) << ran.err;
  EXPECT_THAT(ran.err,
              HasSubstr("was sent nothing: the system does not tell whose program serves it"));
  EXPECT_THAT(ran.err, HasSubstr("give --tcp=" + std::to_string(other_->port())));
  EXPECT_EQ(other_->bytes_taken(), 0) << "the command reached the other user's program";
  const FakeEngine engine(echo);
  const testing::Ran given = inject_without(home_, "empty", "refuse",
                                            {"--tcp=" + std::to_string(engine.port()), "outv 1"});
  EXPECT_EQ(given.exit_code, 0) << given.err;
  EXPECT_EQ(given.out, "ran: outv 1\n");
  EXPECT_THAT(given.err, HasSubstr("the system does not tell who serves port " +
                                   std::to_string(engine.port())));
}

// The cause is known, so no game side is waited for.
TEST_F(OtherUsersPort, WithoutARouteOptionAnotherUsersPortIsToldAtOnce) {
  route::AutomaticRoute route(game_names(testing::unique_name("game")), home_);
  const auto start = std::chrono::steady_clock::now();
  const ExchangeResult result = route.exchange("outs gnam", kLong, nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(result.outcome, Outcome::kNoAnswer);
  EXPECT_THAT(result.no_answer_reason,
              StartsWith("no answer from the game: port " + std::to_string(other_->port())));
  EXPECT_THAT(result.no_answer_reason, HasSubstr("another user (uid 65534"));
  EXPECT_EQ(other_->bytes_taken(), 0);
}

struct TableCase {
  const char* name;
  std::string line;
  std::optional<std::uint32_t> owner;
  std::size_t unread = 0;
};

void PrintTo(const TableCase& c, std::ostream* out) { *out << c.name; }

class ProcTable : public ::testing::TestWithParam<TableCase> {};

// The engine's end of a connection from 127.0.0.1:40000 to 127.0.0.1:20001.
TEST_P(ProcTable, FindsTheEnginesEndByItsAddresses) {
  const std::string table =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
      "timeout inode\n" +
      GetParam().line + "\n";
  const net::TcpEnds ends{htonl(INADDR_LOOPBACK), 20001, htonl(INADDR_LOOPBACK), 40000};
  const std::optional<net::PeerEnd> found = net::end_in_table(table, ends);
  ASSERT_EQ(found.has_value(), GetParam().owner.has_value());
  if (found) {
    EXPECT_EQ(found->owner, *GetParam().owner);
    EXPECT_EQ(found->unread, GetParam().unread);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProcTable,
    ::testing::Values(
        TableCase{"ipv4",
                  "   3: 0100007F:4E21 0100007F:9C40 01 00000000:00000A00 00:00000000 "
                  "00000000  1000        0 4711 1 0 20 4 30 10 -1",
                  1000, 0xA00},
        TableCase{"mapped_ipv6",
                  "   0: 0000000000000000FFFF00000100007F:4E21 "
                  "0000000000000000FFFF00000100007F:9C40 01 00000000:00000000 00:00000000 "
                  "00000000 65534        0 99 1",
                  65534, 0},
        TableCase{"the_listener_is_not_the_peer",
                  "   0: 0100007F:4E21 00000000:0000 0A 00000000:00000000 00:00000000 00000000  "
                  "1000        0 12 1",
                  std::nullopt},
        TableCase{"our_own_end_is_not_the_peer",
                  "   1: 0100007F:9C40 0100007F:4E21 01 00000000:00000000 00:00000000 00000000  "
                  "0        0 13 1",
                  std::nullopt},
        TableCase{"a_mangled_queue",
                  "   3: 0100007F:4E21 0100007F:9C40 01 00000000 00:00000000 "
                  "00000000  1000        0 4711 1",
                  std::nullopt},
        TableCase{"a_short_line", "   3: 0100007F:4E21 0100007F:9C40 01", std::nullopt}),
    [](const auto& each) { return std::string(each.param.name); });

}  // namespace
}  // namespace quorlin::link
