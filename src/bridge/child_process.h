#pragma once

// A program of ours started with pipes to its standard input, output and
// error, in a process group of its own, so that the terminal's signals
// reach only its parent. Its death is seen at once, even while another process (a
// wineserver it started) still holds its pipes. Destroying the object
// kills and reaps the program if it still runs, so nothing is left behind.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorlin::bridge {

class ChildProcess {
 public:
  // Starts `argv` with `environment` added to ours (NAME=VALUE, replacing
  // ours of the same name). Throws std::system_error when it cannot start.
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // Writes all of `bytes` to its standard input; false when it has closed
  // it or ended. Never raises SIGPIPE.
  bool send(std::string_view bytes);
  // Ends its standard input, which tells the bridge to finish.
  void close_input();

  enum class Heard { kOutput, kEnded, kTimedOut };
  // Waits until something arrives on its standard output (at most `most`
  // bytes, appended to `output`), it ends or closes its output, or
  // `deadline` passes. Its standard error is read meanwhile and its last
  // 4 KiB kept.
  Heard wait(std::chrono::steady_clock::time_point deadline, std::string& output,
             std::size_t most = 65536);

  // Its last words on standard error, at most a few lines, with control
  // characters shown as \xHH.
  std::string last_words() const;
  // How it ended, as "it exited with code 3", "it was killed by signal 9"
  // or "it closed its output"; empty while it runs.
  std::string how_it_ended() const;
  pid_t pid() const { return pid_; }

 private:
  void kill();
  void reap();
  void drain_errors();

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int errors_ = -1;
  int death_ = -1;  // a pidfd, readable once it has ended
  std::optional<int> status_;
  bool output_closed_ = false;
  std::string errors_tail_;
};

}  // namespace quorlin::bridge
