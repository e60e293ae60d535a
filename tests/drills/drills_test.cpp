// Fault drills: the game missing, killed, late or squatted, and a long run.
// Each prints its figures on a "DRILL" line for docs/reliability.md, and
// checks that nothing of ours is left under /dev/shm afterwards.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "drills/drill_checks.h"
#include "kernel/kernel.h"
#include "kernel/posix_folder.h"
#include "kernel/posix_names.h"
#include "kernel/posix_shared_file.h"
#include "kernel/system.h"
#include "link/exchange.h"
#include "support/run_program.h"
#include "support/standin_process.h"
#include "support/test_process.h"

// AddressSanitizer keeps freed memory in quarantine, so resident memory says
// nothing about leaks there; LeakSanitizer covers them instead.
#if defined(__SANITIZE_ADDRESS__)
#define QUORLIN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORLIN_ADDRESS_SANITIZER 1
#endif
#endif

namespace quorlin::drills {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

std::vector<std::string> game_objects_left() {
  std::vector<std::string> left = testing::objects_left("Creatures%20Village");
  for (const std::string& name : testing::objects_left("Quorlin%20stand-in")) {
    left.push_back(name);
  }
  return left;
}

int open_descriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

long resident_kib() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

TEST(Drill, NoGameTheWaitEndsAtTheLimitAndAllIsClosed) {
  const std::string block = testing::unique_name("drill block");
  const std::string request = testing::unique_name("drill request");
  const std::string result = testing::unique_name("drill result");
  const int descriptors = open_descriptors();
  const auto start = Clock::now();
  const link::ExchangeResult outcome =
      link::exchange(kernel::system(), link::GameNames{block, request, result, {}}, "outv 1");
  const double took = ms(Clock::now() - start);
  std::printf("DRILL no game: the exchange took %.1f ms\n", took);
  EXPECT_FALSE(outcome.answered());
  EXPECT_GE(took, 5000.0);
  EXPECT_LT(took, 5050.0);
  EXPECT_EQ(open_descriptors(), descriptors);
  for (const std::string& name : {block, request, result}) {
    EXPECT_THAT(testing::objects_left(testing::encoded(name)), ::testing::IsEmpty());
  }
}

// The stand-in is killed 20 times at random instants during 1,000
// exchanges, each time started again at once.
TEST(Drill, StandInKilledAtRandomInstants) {
  constexpr int kExchanges = 1000;
  constexpr int kKills = 20;
  constexpr milliseconds kLimit{300};
  std::mt19937 random(20261218);
  std::set<int> kill_points;
  while (static_cast<int>(kill_points.size()) < kKills) {
    kill_points.insert(static_cast<int>(random() % kExchanges));
  }
  // Each answer takes a millisecond, so that many kills land mid-exchange.
  const std::vector<std::string> slow = {"--delay", "1"};
  auto game = std::make_unique<testing::StandIn>(slow);
  ASSERT_TRUE(game->ready());
  double longest = 0;
  int answered = 0;
  int kills = 0;
  for (int i = 0; i < kExchanges; ++i) {
    // A killer of its own for each kill, joined before the next exchange,
    // so that every kill is over, and counted, before the game is started
    // again; this thread starts it, since a child dies with the thread that
    // started it.
    std::thread killer;
    if (kill_points.count(i) != 0) {
      const auto pause = std::chrono::microseconds(random() % 2000);
      killer = std::thread([pid = game->pid(), pause] {
        std::this_thread::sleep_for(pause);
        kill(pid, SIGKILL);
      });
    }
    const auto start = Clock::now();
    answered +=
        link::exchange(kernel::system(), link::kGameNames, "outv 1", kLimit).answered() ? 1 : 0;
    longest = std::max(longest, ms(Clock::now() - start));
    if (killer.joinable()) {
      killer.join();
      ++kills;
      game->stop(SIGKILL);
      game = std::make_unique<testing::StandIn>(slow);
      ASSERT_TRUE(game->ready());
    }
  }
  std::printf(
      "DRILL killed stand-in: %d kills, %d of %d exchanges answered, longest %.1f ms "
      "(limit %lld ms)\n",
      kills, answered, kExchanges, longest, static_cast<long long>(kLimit.count()));
  EXPECT_EQ(kills, kKills);
  EXPECT_LT(longest, static_cast<double>(kLimit.count()) + 50.0);
  const link::ExchangeResult after =
      link::exchange(kernel::system(), link::kGameNames, "outv 5", kLimit * 10);
  EXPECT_TRUE(after.answered());
  EXPECT_EQ(after.reply, "5") << "the restarted stand-in serves normally";
  game.reset();
  EXPECT_THAT(game_objects_left(), ::testing::IsEmpty());
}

TEST(Drill, ALateAnswerDoesNotConfuseTheNextExchange) {
  {
    testing::StandIn game({"--delay", "400"});
    ASSERT_TRUE(game.ready());
    expect_late_answer_ignored("");
  }
  EXPECT_THAT(game_objects_left(), ::testing::IsEmpty());
}

// Eight programs inject at once, a thousand commands each: every reply is
// the reply to its own command.
TEST(Drill, EightProgramsAtOnceEachGetTheirOwnReplies) {
  constexpr int kPrograms = 8;
  constexpr int kExchanges = 1000;
  {
    testing::StandIn game;
    ASSERT_TRUE(game.ready());
    const auto start = Clock::now();
    std::vector<std::unique_ptr<testing::Child>> programs;
    for (int p = 0; p < kPrograms; ++p) {
      programs.push_back(
          std::make_unique<testing::Child>([p] { return inject_own_values(p, kExchanges); }));
    }
    int wrong = 0;
    for (const auto& program : programs) {
      wrong += program->join();
    }
    std::printf("DRILL %d programs at once: %d exchanges, %d wrong or unanswered, %.1f ms\n",
                kPrograms, kPrograms * kExchanges, wrong, ms(Clock::now() - start));
    EXPECT_EQ(wrong, 0);
  }
  EXPECT_THAT(game_objects_left(), ::testing::IsEmpty());
}

TEST(Drill, TheNextExchangeNeverTakesALateAnswerForItsOwn) {
  {
    testing::StandIn game({"--delay", "700"});
    ASSERT_TRUE(game.ready());
    expect_next_exchange_gets_its_own("");
  }
  EXPECT_THAT(game_objects_left(), ::testing::IsEmpty());
}

TEST(Drill, ALongRunLeaksNoDescriptorAndNoMemory) {
  {
    testing::StandIn game;
    ASSERT_TRUE(game.ready());
    for (int i = 0; i < 1000; ++i) {
      link::exchange(kernel::system(), link::kGameNames, "outv 1");
    }
    const int descriptors = open_descriptors();
    const long resident = resident_kib();
    int answered = 0;
    constexpr int kExchanges = 100'000;
    for (int i = 0; i < kExchanges; ++i) {
      answered += link::exchange(kernel::system(), link::kGameNames, "outv 1").answered() ? 1 : 0;
    }
    const long growth = resident_kib() - resident;
    std::printf(
        "DRILL long run: %d exchanges, %d answered, descriptors %d -> %d, resident "
        "memory grew %ld KiB\n",
        kExchanges, answered, descriptors, open_descriptors(), growth);
    EXPECT_EQ(answered, kExchanges);
    EXPECT_EQ(open_descriptors(), descriptors);
#ifndef QUORLIN_ADDRESS_SANITIZER
    EXPECT_LT(growth, 1024) << "resident memory grew";
#endif
  }
  EXPECT_THAT(game_objects_left(), ::testing::IsEmpty());
}

// Another user makes the folder where our objects go before we start, and
// a block in it: the tools refuse it, say whose it is, and touch nothing.
// In a /dev/shm of the drill's own, so that the real folder is not taken.
TEST(Drill, AFolderSquattedByAnotherUserIsRefusedAndUntouched) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root, to let a child become the user nobody";
  }
  testing::Child drill([] {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", kernel::kSharedMemory, "tmpfs", 0, "mode=1777") != 0) {
      return 77;
    }
    if (access(("/run/user/" + std::to_string(geteuid())).c_str(), F_OK) == 0) {
      return 78;  // our objects live in the runtime folder, out of anyone else's reach
    }
    const std::string folder = std::string(kernel::kSharedMemory) + "/quorlin-0";
    const std::string block = folder + "/quorlin-0-mem-Creatures%20Village_mem";
    testing::Child squatter([&] {
      if (setgid(65534) != 0 || setuid(65534) != 0 || mkdir(folder.c_str(), 0755) != 0) {
        return 1;
      }
      const int fd = open(block.c_str(), O_CREAT | O_EXCL | O_RDWR, 0644);
      return fd >= 0 && write(fd, "not the game", 12) == 12 ? 0 : 2;
    });
    if (squatter.join() != 0) {
      return 3;
    }
    const testing::Ran ran = testing::run_program({QUORLIN_INJECT_PATH, "outv 1"});
    std::printf("DRILL squatted folder: quorlin-inject exited %d: %s", ran.exit_code,
                ran.err.c_str());
    std::fflush(stdout);  // the child ends with _exit
    std::ifstream kept(block, std::ios::binary);
    const std::string contents((std::istreambuf_iterator<char>(kept)),
                               std::istreambuf_iterator<char>());
    const bool said =
        ran.err.find("belongs to another user (uid 65534)") != std::string::npos &&
        ran.err.find("ask that user or the system's administrator") != std::string::npos;
    return ran.exit_code == 1 && said && contents == "not the game" ? 0 : 4;
  });
  const int code = drill.join();
  if (code == 77 || code == 78) {
    GTEST_SKIP() << (code == 77 ? "needs root, to mount a /dev/shm of its own"
                                : "the objects live in /run/user, out of reach");
  }
  EXPECT_EQ(code, 0) << "3: the squatter could not squat; 4: the tool did not refuse as it should";
}

// The same squat, with /run/user/<uid> there: the user's programs meet in
// it, and the squatter locks nobody out.
TEST(Drill, AFolderSquattedByAnotherUserLocksNobodyOutWhenRunUserIsThere) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root, to let a child become the user nobody";
  }
  testing::Child drill([] {
    const std::string uid = std::to_string(geteuid());
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", kernel::kSharedMemory, "tmpfs", 0, "mode=1777") != 0 ||
        mount("tmpfs", "/run", "tmpfs", 0, nullptr) != 0 || mkdir("/run/user", 0755) != 0 ||
        mkdir(("/run/user/" + uid).c_str(), 0700) != 0) {
      return 77;
    }
    const std::string folder = std::string(kernel::kSharedMemory) + "/quorlin-" + uid;
    testing::Child squatter([&] {
      return setgid(65534) == 0 && setuid(65534) == 0 && mkdir(folder.c_str(), 0777) == 0 ? 0 : 1;
    });
    if (squatter.join() != 0) {
      return 3;
    }
    const testing::StandIn game;
    if (!game.ready()) {
      return 4;
    }
    const testing::Ran ran = testing::run_program({QUORLIN_INJECT_PATH, "outv 1"});
    std::printf("DRILL squatted folder with /run/user: quorlin-inject exited %d: %s%s",
                ran.exit_code, ran.out.c_str(), ran.err.c_str());
    std::fflush(stdout);  // the child ends with _exit
    return ran.exit_code == 0 && ran.out == "1\n" ? 0 : 5;
  });
  const int code = drill.join();
  if (code == 77) {
    GTEST_SKIP() << "needs root, to mount a /dev/shm and a /run of its own";
  }
  EXPECT_EQ(code, 0) << "3: the squatter could not squat; 4: the stand-in did not start; 5: "
                        "quorlin-inject did not meet it";
}

}  // namespace
}  // namespace quorlin::drills
