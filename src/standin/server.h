#pragma once

// The game's side of the exchange: holds the block and both events, and
// answers every request until told to stop. Only one stand-in runs at a
// time for a user.

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

#include "kernel/kernel.h"
#include "kernel/scoped.h"
#include "standin/caos.h"
#include "standin/options.h"

namespace quorlin::standin {

class AlreadyRunning : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Server {
 public:
  // Opens (or creates) the objects and writes the stand-in's header. Throws
  // AlreadyRunning, kernel::KernelError, or UsageError for a --reply-size
  // that the block cannot take.
  Server(kernel::Kernel& kernel, const Options& options);
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  ~Server();

  // Serves until `stop` is set (checked twenty times a second), or after
  // one request with --once.
  void run(const std::atomic<bool>& stop);

  std::size_t block_size() const { return view_.get().size; }

 private:
  void serve(const std::atomic<bool>& stop, std::chrono::milliseconds first_slice);
  void answer();
  std::string reply_to(const std::string& request);

  kernel::Kernel& kernel_;
  Options options_;
  kernel::ScopedHandle instance_;
  kernel::ScopedView instance_view_;
  bool claimed_;
  kernel::ScopedHandle mapping_;
  kernel::ScopedView view_;
  kernel::ScopedHandle request_;
  kernel::ScopedHandle result_;
  std::mutex serving_;
  CaosMachine machine_;
  std::atomic<bool> done_{false};
};

}  // namespace quorlin::standin
