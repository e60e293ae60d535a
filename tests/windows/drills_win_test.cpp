// Fault drills under Wine (or Windows): no game, a late answer, and a long
// run that must not leak handles or memory. Each prints its figures on a
// "DRILL" line for docs/reliability.md.

#include <windows.h>

#include <psapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "drills/drill_checks.h"
#include "kernel/kernel.h"
#include "kernel/system.h"
#include "link/exchange.h"

namespace quorlin::drills {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// The build tree's Unix path as Wine's Z: drive sees it.
std::wstring windows_path(const std::string& unix_path) {
  std::wstring path = L"Z:";
  for (const char c : unix_path) {
    // Widened through unsigned char, since a negative char would otherwise become a code such as
    // FFE9 instead of 00E9.
    path += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
  }
  return path;
}

// GetProcessHandleCount where it counts, and, since Wine's always says 0,
// the value a new handle gets: handles are given lowest free first, so it
// climbs when handles leak.
struct Handles {
  DWORD count = 0;
  std::uintptr_t next = 0;
  // Compares both members, so a leak shows in whichever of the two figures the system really
  // keeps.
  bool operator==(const Handles&) const = default;
};

Handles handles_now() {
  Handles handles;
  // Counted before the probe is opened, so that the probe is not in the count; closing it below
  // frees its value for the next call.
  GetProcessHandleCount(GetCurrentProcess(), &handles.count);
  HANDLE probe = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  handles.next = reinterpret_cast<std::uintptr_t>(probe);
  CloseHandle(probe);
  return handles;
}

SIZE_T working_set() {
  PROCESS_MEMORY_COUNTERS counters = {};
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters.WorkingSetSize;
}

class StandIn {
 public:
  explicit StandIn(const std::wstring& options) {
    DeleteFileW(ready_file_.c_str());
    std::wstring command = L"\"" + windows_path(QUORLIN_STANDIN_PATH) + L"\" --ready-file \"" +
                           ready_file_ + L"\" " + options;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    // CreateProcessW may write into its command line, hence data() of a string that is not const.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process_)) {
      why_ = "could not start it (error " + std::to_string(GetLastError()) + ")";
      return;
    }
    // 400 turns of 25 ms make the 10 s that the message below speaks of.
    for (int i = 0; i < 400 && GetFileAttributesW(ready_file_.c_str()) == INVALID_FILE_ATTRIBUTES;
         ++i) {
      Sleep(25);
    }
    // Asked again, since the loop ends both when the file appears and when the time is up.
    ready_ = GetFileAttributesW(ready_file_.c_str()) != INVALID_FILE_ATTRIBUTES;
    DWORD code = 0;
    if (!ready_ && GetExitCodeProcess(process_.hProcess, &code)) {
      why_ = code == STILL_ACTIVE ? "it runs but is not ready after 10 s"
                                  : "it ended with exit " + std::to_string(code);
    }
  }
  // A copy would end the same process and close the same handles a second time.
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;
  ~StandIn() {
    // Null when CreateProcessW failed, and then there is nothing to end or close.
    if (process_.hProcess != nullptr) {
      TerminateProcess(process_.hProcess, 0);
      WaitForSingleObject(process_.hProcess, 5000);
      CloseHandle(process_.hThread);
      CloseHandle(process_.hProcess);
    }
    // Ended by force, it leaves its ready file.
    DeleteFileW(ready_file_.c_str());
  }
  bool ready() const { return ready_; }
  const std::string& why() const { return why_; }

 private:
  // The process id keeps two drill programs running at once from sharing a ready file.
  const std::wstring ready_file_ =
      L"Z:\\tmp\\quorlin-drill-ready-" + std::to_wstring(GetCurrentProcessId());
  PROCESS_INFORMATION process_ = {};
  bool ready_ = false;
  std::string why_;
};

TEST(WinDrill, NoGameTheWaitEndsAtTheLimitAndAllIsClosed) {
  const std::string id = std::to_string(GetCurrentProcessId());
  const link::GameNames names{"drill block " + id, "drill request " + id, "drill result " + id, {}};
  // Whatever the first exchange opens once and keeps is open before the handles are counted; the
  // limit of 0 ms makes it end without a wait.
  link::exchange(kernel::system(), names, "warm up", milliseconds(0));
  const Handles before = handles_now();
  const auto start = Clock::now();
  const link::ExchangeResult outcome = link::exchange(kernel::system(), names, "outv 1");
  const double took = ms(Clock::now() - start);
  const Handles after = handles_now();
  std::printf("DRILL Wine, no game: the exchange took %.1f ms; next handle %#llx -> %#llx\n", took,
              static_cast<unsigned long long>(before.next),
              static_cast<unsigned long long>(after.next));
  EXPECT_FALSE(outcome.answered());
  // The call names no limit, so this holds the default one to 5 s, with 1 ms of tolerance below
  // and 50 ms above.
  EXPECT_GE(took, 4999.0);
  EXPECT_LT(took, 5050.0);
  EXPECT_TRUE(after == before) << "a handle of the exchange was left open";
}

// Another tool of the engine's protocol holds the game's mutex from its
// request to its reply; ours waits for it, then goes on.
TEST(WinDrill, AnotherToolsHoldOnTheGamesMutexIsWaitedFor) {
  const StandIn game(L"");
  ASSERT_TRUE(game.ready()) << game.why();
  // Tells this thread that the other one owns the mutex; without it our exchange could get there
  // first and have nothing to wait for.
  HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // One thread must both take and release the mutex, since Windows lets only the owning thread
  // release it.
  std::thread other_tool([held] {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "Creatures Village_mutex");
    WaitForSingleObject(mutex, INFINITE);
    SetEvent(held);
    Sleep(3000);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
  });
  WaitForSingleObject(held, INFINITE);
  const auto start = Clock::now();
  const link::ExchangeResult outcome = link::exchange(kernel::system(), link::kGameNames, "outv 2");
  const double took = ms(Clock::now() - start);
  // Joined before the checks: a std::thread destroyed while still joinable ends the whole program.
  other_tool.join();
  CloseHandle(held);
  EXPECT_EQ(outcome.outcome, link::Outcome::kAnswered);
  EXPECT_EQ(outcome.reply, "2");
  // The clock starts a little after the other thread began its 3000 ms sleep, so slightly less
  // than 3000 is allowed.
  EXPECT_GE(took, 2900.0) << "it did not wait for the other tool";
}

TEST(WinDrill, ALateAnswerDoesNotConfuseTheNextExchange) {
  // The delay sets this drill apart from the next, which uses 700; the steps themselves are in the
  // shared checks.
  const StandIn game(L"--delay 400");
  ASSERT_TRUE(game.ready()) << game.why();
  expect_late_answer_ignored("Wine, ");
}

TEST(WinDrill, TheNextExchangeNeverTakesALateAnswerForItsOwn) {
  const StandIn game(L"--delay 700");
  ASSERT_TRUE(game.ready()) << game.why();
  expect_next_exchange_gets_its_own("Wine, ");
}

// This drill program again, as one of several injecting at once.
HANDLE start_injector(int program, int count) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  // Four arguments with the program's name, the form main looks for before it starts gtest.
  std::wstring command = L"\"" + std::wstring(path) + L"\" --inject " + std::to_wstring(program) +
                         L" " + std::to_wstring(count);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return nullptr;
  }
  // Closing the thread's handle does not stop the thread. The process handle goes to the caller,
  // who must close it; null means the start failed.
  CloseHandle(process.hThread);
  return process.hProcess;
}

TEST(WinDrill, EightProgramsAtOnceEachGetTheirOwnReplies) {
  constexpr int kPrograms = 8;
  constexpr int kExchanges = 1000;
  const StandIn game(L"");
  ASSERT_TRUE(game.ready()) << game.why();
  const auto start = Clock::now();
  std::vector<HANDLE> programs;
  for (int p = 0; p < kPrograms; ++p) {
    programs.push_back(start_injector(p, kExchanges));
    ASSERT_NE(programs.back(), nullptr);
  }
  int wrong = 0;
  // Waiting in the order of starting loses nothing: an ended process stays signalled and keeps its
  // exit code while a handle to it is open.
  for (HANDLE program : programs) {
    WaitForSingleObject(program, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(program, &code);
    // Each program's exit code is what inject_own_values returned, taken here as its number of
    // failed exchanges.
    wrong += static_cast<int>(code);
    CloseHandle(program);
  }
  std::printf("DRILL Wine, %d programs at once: %d exchanges, %d wrong or unanswered, %.1f ms\n",
              kPrograms, kPrograms * kExchanges, wrong, ms(Clock::now() - start));
  EXPECT_EQ(wrong, 0);
}

TEST(WinDrill, ALongRunLeaksNoHandleAndNoMemory) {
  const StandIn game(L"");
  ASSERT_TRUE(game.ready()) << game.why();
  // Lets caches and handles that are opened once settle, so that the baseline below does not count
  // them as leaks.
  for (int i = 0; i < 500; ++i) {
    link::exchange(kernel::system(), link::kGameNames, "outv 1");
  }
  const Handles before = handles_now();
  const SIZE_T memory = working_set();
  int answered = 0;
  constexpr int kExchanges = 10'000;
  for (int i = 0; i < kExchanges; ++i) {
    answered += link::exchange(kernel::system(), link::kGameNames, "outv 1").answered() ? 1 : 0;
  }
  // Signed, because the working set can also shrink and an unsigned difference would wrap to a
  // huge number.
  const long long growth =
      (static_cast<long long>(working_set()) - static_cast<long long>(memory)) / 1024;
  const Handles after = handles_now();
  std::printf(
      "DRILL Wine, long run: %d exchanges, %d answered, handle count %lu -> %lu, next "
      "handle %#llx -> %#llx, working set %zu KiB, grew %lld KiB\n",
      kExchanges, answered, before.count, after.count, static_cast<unsigned long long>(before.next),
      static_cast<unsigned long long>(after.next), working_set() / 1024, growth);
  EXPECT_EQ(answered, kExchanges);
  EXPECT_TRUE(after == before) << "handles leaked";
  // In KiB, so under 1 MiB over 10,000 exchanges: a leak of some 105 bytes an exchange is enough
  // to fail.
  EXPECT_LT(growth, 1024);
}

}  // namespace
}  // namespace quorlin::drills

// Serves two roles: with --inject, a program number and a count it is one of the injectors started
// by start_injector, and its result travels back as the exit code; otherwise it runs the drills.
int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--inject") {
    return quorlin::drills::inject_own_values(std::stoi(argv[2]), std::stoi(argv[3]));
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
