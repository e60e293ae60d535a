// quorlin-standin: plays the game's side, for demos and tests.

#include <atomic>
#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/exit_status.h"
#include "base/thousands.h"
#include "base/usage_error.h"
#include "base/version.h"
#include "kernel/kernel.h"
#include "kernel/notes.h"
#include "standin/options.h"
#include "standin/process.h"
#include "standin/server.h"

namespace {

using quorlin::standin::Options;

int fail(const std::string& message, int code) {
  std::fprintf(stderr, "quorlin-standin: %s\n", message.c_str());
  return code;
}

int serve(const Options& options) {
  static std::atomic<bool> stop{false};
  quorlin::standin::stop_on_interrupt(stop);
  quorlin::standin::Server server(quorlin::kernel::system_kernel(), quorlin::kernel::system_notes(),
                                  options);
  server.run(stop, [&] {
    if (!options.ready_file.empty() && !std::ofstream(options.ready_file)) {
      throw std::runtime_error("could not create the ready file \"" + options.ready_file + "\"");
    }
    std::fprintf(stderr, "quorlin-standin: serving the block \"%s\" (%s bytes); stop with Ctrl+C\n",
                 quorlin::link::game_names(options.game).block.c_str(),
                 quorlin::base::with_thousands(server.block_size()).c_str());
  });
  if (!options.ready_file.empty()) {
    std::remove(options.ready_file.c_str());
  }
  std::fprintf(stderr, "quorlin-standin: stopped\n");
  return quorlin::base::kExitAnswered;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    options = quorlin::standin::parse_options(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const quorlin::base::UsageError& error) {
    return fail(std::string(error.what()) + "\nTry 'quorlin-standin --help'.",
                quorlin::base::kExitUsage);
  }
  if (options.help) {
    std::fputs(quorlin::standin::usage().c_str(), stdout);
    return quorlin::base::kExitAnswered;
  }
  if (options.version) {
    std::puts("quorlin-standin " QUORLIN_VERSION);
    return quorlin::base::kExitAnswered;
  }
  // The process boundary: what went wrong is told to the user, not thrown at them.
  try {
    return serve(options);
  } catch (const quorlin::base::UsageError& error) {
    return fail(error.what(), quorlin::base::kExitUsage);
  } catch (const std::exception& error) {
    return fail(error.what(), quorlin::base::kExitError);
  }
}
