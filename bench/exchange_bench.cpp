// One exchange through the link against quorlin-standin answering at once,
// per-call open, map and close included, against the floor: a bare
// ping-pong of two named events between two processes, with no mapping.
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

#include "figure.h"
#include "game_exchanges.h"
#include "kernel/kernel.h"
#include "kernel/scoped.h"
#include "latency.h"
#include "link/exchange.h"

extern char** environ;

namespace {

using quorlin::bench::Latency;
using quorlin::kernel::EventMode;
using quorlin::kernel::ScopedHandle;
using quorlin::kernel::WaitOutcome;
using Clock = std::chrono::steady_clock;

constexpr int kWarmUp = 500;

pid_t start_standin(const std::string& path) {
  const std::string ready = "/tmp/quorlin-bench-ready." + std::to_string(getpid());
  unlink(ready.c_str());
  std::vector<std::string> args = {path, "--ready-file", ready};
  std::vector<char*> argv;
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

Latency exchanges(const std::string& standin, int count) {
  const pid_t game = start_standin(standin);
  const Latency latency = quorlin::bench::time_game_exchanges(kWarmUp, count);
  stop(game, SIGTERM);
  return latency;
}

Latency ping_pong(int count) {
  auto& kernel = quorlin::kernel::system_kernel();
  const std::string ping = "bench ping " + std::to_string(getpid());
  const std::string pong = "bench pong " + std::to_string(getpid());
  const ScopedHandle ping_event(kernel, kernel.create_event(ping, EventMode::kAutoReset));
  const ScopedHandle pong_event(kernel, kernel.create_event(pong, EventMode::kAutoReset));
  const pid_t peer = fork();
  if (peer == 0) {
    const ScopedHandle in(kernel, kernel.create_event(ping, EventMode::kAutoReset));
    const ScopedHandle out(kernel, kernel.create_event(pong, EventMode::kAutoReset));
    while (kernel.wait(in.get(), std::chrono::milliseconds(5000)) == WaitOutcome::kSignalled) {
      kernel.set_event(out.get());
    }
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
    pin(pinned);
    const Latency ours = exchanges(argv[1], count);
    const Latency floor = ping_pong(count);
    const std::string how = pinned ? "one core" : "unpinned";
    quorlin::bench::report_figure("exchange, " + how + ", median (vs event ping-pong)", ours.median,
                                  floor.median, "us", 1.5);
    quorlin::bench::report_figure("exchange, " + how + ", p99 (vs event ping-pong)", ours.p99,
                                  floor.p99, "us", 1.5);
  }
  return 0;
}
