// One exchange through the link against quorlin-standin answering at once,
// per-call open, map and close included, against its floor: the same
// exchange by a client written from docs/posix-objects.md alone. A bare
// ping-pong of two named events between two processes, with no mapping, is
// shown for reference: no exchange opened per call can come near it.
// Usage: exchange_bench STANDIN_PATH [COUNT]

#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "clients/page_exchange.h"
#include "figure.h"
#include "kernel/kernel.h"
#include "kernel/scoped.h"
#include "kernel/system.h"
#include "latency.h"
#include "link/exchange.h"

extern char** environ;

namespace {

using quorlin::bench::Latency;
using quorlin::kernel::EventMode;
using quorlin::kernel::ScopedHandle;
using quorlin::kernel::WaitOutcome;
using Clock = std::chrono::steady_clock;

// Rounds run ahead of the counted ones, in exchanges and ping_pong alike: with the default COUNT
// of 10'000 the loops run 10'500 times and keep samples from i = 500 on.
constexpr int kWarmUp = 500;

// Returns once the ready file exists, or after some 5 s of looking (1000 tries, 5 ms apart). The
// pid in the file's name keeps benchmarks running side by side apart.
pid_t start_standin(const std::string& path) {
  const std::string ready = "/tmp/quorlin-bench-ready." + std::to_string(getpid());
  unlink(ready.c_str());
  std::vector<std::string> args = {path, "--ready-file", ready};
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change from here until the spawn.
  for (auto& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "exchange_bench: could not start %s\n", path.c_str());
    std::exit(1);
  }
  struct stat info = {};
  for (int i = 0; i < 1000 && stat(ready.c_str(), &info) != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return pid;
}

void stop(pid_t pid, int signal) {
  kill(pid, signal);
  waitpid(pid, nullptr, 0);
}

// Ours and the page's client one after the other, turn about, against one
// stand-in, so that both meet the same machine at the same moments.
struct Both {
  Latency ours;
  Latency page;
};

// An unanswered exchange is counted, yet its time stays in the samples, so the figures are to be
// read with the line on standard error.
Both exchanges(const std::string& standin, int count) {
  const pid_t game = start_standin(standin);
  std::vector<std::chrono::nanoseconds> ours;
  std::vector<std::chrono::nanoseconds> page;
  int unanswered = 0;
  for (int i = 0; i < kWarmUp + count; ++i) {
    auto start = Clock::now();
    unanswered +=
        quorlin::link::exchange(quorlin::kernel::system(), quorlin::link::kGameNames, "outv 1")
                .answered()
            ? 0
            : 1;
    const auto took_ours = Clock::now() - start;
    char reply[64];
    start = Clock::now();
    const bool answered = page_exchange("outv 1", reply, sizeof reply) == 1;
    const auto took_page = Clock::now() - start;
    unanswered += answered ? 0 : 1;
    if (i >= kWarmUp) {
      ours.push_back(took_ours);
      page.push_back(took_page);
    }
  }
  // Two exchanges a round, warm-up included: COUNT 10'000 gives a total of 21'000.
  std::fprintf(stderr, "bench: %d of %d exchanges answered\n", 2 * (kWarmUp + count) - unanswered,
               2 * (kWarmUp + count));
  stop(game, SIGTERM);
  return Both{quorlin::bench::latency_of(ours), quorlin::bench::latency_of(page)};
}

Latency ping_pong(int count) {
  auto& kernel = quorlin::kernel::system_kernel();
  // Made before the fork, so that the child's copies hold the parent's pid too and name the same
  // pair of events.
  const std::string ping = "bench ping " + std::to_string(getpid());
  const std::string pong = "bench pong " + std::to_string(getpid());
  const ScopedHandle ping_event(kernel, kernel.create_event(ping, EventMode::kAutoReset));
  const ScopedHandle pong_event(kernel, kernel.create_event(pong, EventMode::kAutoReset));
  const pid_t peer = fork();
  // The child opens its own handles by name and echoes until a wait goes 5 s without a signal, so
  // it ends by itself should the parent die.
  if (peer == 0) {
    const ScopedHandle in(kernel, kernel.create_event(ping, EventMode::kAutoReset));
    const ScopedHandle out(kernel, kernel.create_event(pong, EventMode::kAutoReset));
    while (kernel.wait(in.get(), std::chrono::milliseconds(5000)) == WaitOutcome::kSignalled) {
      kernel.set_event(out.get());
    }
    // Leaves without running the exit handlers or flushing the output buffers copied from the
    // parent.
    _exit(0);
  }
  std::vector<std::chrono::nanoseconds> samples;
  for (int i = 0; i < kWarmUp + count; ++i) {
    const auto start = Clock::now();
    kernel.set_event(ping_event.get());
    kernel.wait(pong_event.get(), std::chrono::milliseconds(5000));
    const auto took = Clock::now() - start;
    if (i >= kWarmUp) {
      samples.push_back(took);
    }
  }
  stop(peer, SIGKILL);
  return quorlin::bench::latency_of(samples);
}

// The static mask is read on the first call, before any narrowing, so pin(false) can always
// restore it. With cores 2, 3 and 5 allowed, pin(true) keeps core 2.
void pin(bool to_one_core) {
  static cpu_set_t all = [] {
    cpu_set_t set;
    sched_getaffinity(0, sizeof set, &set);
    return set;
  }();
  cpu_set_t set = all;
  if (to_one_core) {
    CPU_ZERO(&set);
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &all)) {
        CPU_SET(cpu, &set);
        break;
      }
    }
  }
  sched_setaffinity(0, sizeof set, &set);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: exchange_bench STANDIN_PATH [COUNT]\n");
    return 2;
  }
  const int count = argc > 2 ? std::atoi(argv[2]) : 10'000;
  for (const bool pinned : {false, true}) {
    // Comes before the processes are started, as they inherit the affinity in force at that time.
    pin(pinned);
    const Both both = exchanges(argv[1], count);
    const Latency reference = ping_pong(count);
    const std::string how = pinned ? "one core" : "unpinned";
    quorlin::bench::report_figure("exchange, " + how + ", median (vs the object page's client)",
                                  both.ours.median, both.page.median, "us", 1.1);
    quorlin::bench::report_figure("exchange, " + how + ", p99 (vs the object page's client)",
                                  both.ours.p99, both.page.p99, "us", 1.1);
    quorlin::bench::report_figure("exchange, " + how + ", median (vs event ping-pong)",
                                  both.ours.median, reference.median, "us", 0);
  }
  return 0;
}
