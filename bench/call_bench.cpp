// Whole processes, in alternating pairs: our program against a minimal
// client of the same route, each started afresh for every call, so that
// both pay their own start and meet the same moments of a shared machine.
// Reports the medians.
// Usage: call_bench NAME TARGET ROUNDS INPUT -- OURS... -- BASELINE...
//   INPUT is the file that both read as standard input, or - for none.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "figure.h"

extern char** environ;

namespace {

constexpr int kWarmUp = 3;

// Milliseconds from its start to its end; exits if it failed.
double run_once(const std::vector<char*>& argv, const char* input) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "call_bench: %s failed (exit %d); run it by hand to see why\n", argv[0],
                 WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    std::exit(1);
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::vector<char*>> commands(1);
  for (int k = 6; k < argc; ++k) {
    if (std::strcmp(argv[k], "--") == 0) {
      commands.back().push_back(nullptr);
      commands.emplace_back();
    } else {
      commands.back().push_back(argv[k]);
    }
  }
  commands.back().push_back(nullptr);
  if (argc < 9 || std::strcmp(argv[5], "--") != 0 || commands.size() != 2 ||
      commands[0].size() < 2 || commands[1].size() < 2) {
    std::fputs("usage: call_bench NAME TARGET ROUNDS INPUT -- OURS... -- BASELINE...\n", stderr);
    return 2;
  }
  const double target = std::atof(argv[2]);
  const int rounds = std::atoi(argv[3]);
  const char* input = std::strcmp(argv[4], "-") == 0 ? "/dev/null" : argv[4];
  std::vector<double> ours;
  std::vector<double> theirs;
  for (int round = 0; round < kWarmUp + rounds; ++round) {
    // Each goes first in every other pair.
    const bool ours_first = round % 2 == 0;
    const double a = run_once(commands[ours_first ? 0 : 1], input);
    const double b = run_once(commands[ours_first ? 1 : 0], input);
    if (round >= kWarmUp) {
      ours.push_back(ours_first ? a : b);
      theirs.push_back(ours_first ? b : a);
    }
  }
  quorlin::bench::report_figure(argv[1], quorlin::bench::median_of(ours),
                                quorlin::bench::median_of(theirs), "ms", target);
  return 0;
}
