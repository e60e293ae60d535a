#pragma once

// Helpers for tests that need real processes: a forked child running a
// function, names of their own for each test, and a look at what is left
// under the object directory.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace quorlin::testing {

// Runs `body` in a forked child, which exits with its result.
class Child {
 public:
  explicit Child(const std::function<int()>& body);
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();  // kills a child that is still running

  pid_t pid() const { return pid_; }
  // The child's exit code, or 128 + signal when a signal ended it.
  int join();
  void kill_now();
  // True once the child sleeps in a futex wait, i.e. is inside a wait.
  bool wait_until_blocked(std::chrono::milliseconds limit) const;

 private:
  pid_t pid_ = -1;
  bool joined_ = false;
  int status_ = 0;
};

// True while the thread `tid` of process `pid` sleeps in a futex wait.
bool sleeps_in_futex(pid_t pid, pid_t tid);

// A name no other test or run uses, so tests can run in parallel.
std::string unique_name(const std::string& purpose);

// Files of ours under the object directory whose names contain `fragment`.
std::vector<std::string> objects_left(const std::string& fragment);

// The encoded form of a name as it appears in the object's file name.
std::string encoded(const std::string& name);

}  // namespace quorlin::testing
