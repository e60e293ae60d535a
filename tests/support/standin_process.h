#pragma once

// quorlin-standin running as a real process under the game's names, for
// end-to-end tests; stopped as a user would stop it when it goes out of
// scope, so that it leaves nothing behind.

#include <memory>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace quorlin::testing {

class StandIn {
 public:
  explicit StandIn(const std::vector<std::string>& options = {});
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;
  ~StandIn();

  // True once the stand-in's objects exist.
  bool ready() const { return ready_; }
  pid_t pid() const { return process_->pid(); }
  int stop(int signal);
  int wait() { return process_->wait(); }
  std::string err() const { return process_->err(); }

 private:
  std::string ready_file_;
  std::unique_ptr<Background> process_;
  bool ready_ = false;
};

}  // namespace quorlin::testing
