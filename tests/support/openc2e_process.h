#pragma once

// The real openc2e engine, started by the peer's own run-engine script with
// a home of its own, and killed when it goes out of scope. Where the peer
// is not there, `available()` is false and `missing()` says why, for the
// test to skip with.

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace quorlin::testing {

class Openc2e {
 public:
  Openc2e();
  Openc2e(const Openc2e&) = delete;
  Openc2e& operator=(const Openc2e&) = delete;
  ~Openc2e();

  bool available() const { return missing_.empty(); }
  const std::string& missing() const { return missing_; }
  // Its home, which holds .creaturesengine/port.
  const std::string& home() const { return home_; }
  std::uint16_t port() const { return port_; }
  pid_t pid() const { return pid_; }
  // Whether the engine's process still runs (a stopped one does).
  bool alive() const;
  // Ends the engine and waits until it has gone; its port file stays.
  void kill_engine();

 private:
  void watch_for_our_end();

  std::string missing_;
  std::string home_;
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
  int reaper_ = -1;  // the pipe to a process that kills the engine if this one dies
  pid_t watcher_ = -1;
};

}  // namespace quorlin::testing
