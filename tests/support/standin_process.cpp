#include "support/standin_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>

namespace quorlin::testing {

StandIn::StandIn(const std::vector<std::string>& options) : ready_file_(temporary_path("ready")) {
  std::vector<std::string> argv = {QUORLIN_STANDIN_PATH, "--ready-file", ready_file_};
  argv.insert(argv.end(), options.begin(), options.end());
  process_ = std::make_unique<Background>(argv);
  ready_ = wait_for_file(ready_file_, std::chrono::milliseconds(10'000));
  EXPECT_TRUE(ready_) << "the stand-in did not start: " << process_->err();
}

StandIn::~StandIn() {
  process_->stop(SIGTERM);
  // A stand-in ended by a test's own signal leaves its ready file.
  std::remove(ready_file_.c_str());
}

// A stand-in that ended otherwise than it was told says why in the test's
// output, for the test's own checks to judge.
int StandIn::stop(int signal) {
  const int code = process_->stop(signal);
  if (code != 0 && code != 128 + signal) {
    std::fprintf(stderr, "the stand-in ended with %d and said: %s\n", code,
                 process_->err().c_str());
  }
  return code;
}

}  // namespace quorlin::testing
