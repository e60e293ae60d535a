#pragma once

// Runs one of our programs as a real process, the way a user or a script
// would: arguments, bytes on standard input, and what it printed back.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace quorlin::testing {

struct Ran {
  int exit_code = -1;  // 128 + signal when a signal ended it
  std::string out;
  std::string err;
  std::chrono::milliseconds took{0};
};

Ran run_program(const std::vector<std::string>& argv, const std::string& input = "");

// A program left running in the background; killed when it goes out of
// scope if it was not stopped.
class Background {
 public:
  // Its standard input is the file at `input` (a named pipe, say).
  explicit Background(const std::vector<std::string>& argv, const std::string& input = "/dev/null");
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  ~Background();

  pid_t pid() const { return pid_; }
  // Sends `signal` and waits for the exit; returns the exit code as above.
  int stop(int signal);
  // Waits for the exit without a signal.
  int wait();
  std::string err() const;

 private:
  pid_t pid_ = -1;
  std::string err_file_;
  bool done_ = false;
  int code_ = -1;
};

bool wait_for_file(const std::string& path, std::chrono::milliseconds limit);

std::string temporary_path(const std::string& purpose);

}  // namespace quorlin::testing
