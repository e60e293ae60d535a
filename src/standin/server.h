#pragma once

// The game's side of the exchange: holds the block and both events, and
// answers every request until told to stop. Only one stand-in runs at a
// time for a user.

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kernel/kernel.h"
#include "kernel/notes.h"
#include "kernel/scoped.h"
#include "link/engine_header.h"
#include "link/exchange.h"
#include "standin/caos.h"
#include "standin/options.h"

namespace quorlin::standin {

class AlreadyRunning : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The engine's request forms: "execute\n" then CAOS, "scrp F G S E\n" then
// an event script's body; anything else the stand-in runs as CAOS. `body`
// views the request.
struct RequestForm {
  enum Kind { kPlain, kExecute, kScript } kind;
  std::string_view body;
  std::string script;  // "F G S E", for kScript
};

RequestForm request_form(std::string_view request);

class Server {
 public:
  // Opens (or creates) the objects and writes the stand-in's header. Throws
  // AlreadyRunning, kernel::KernelError, or base::UsageError for a --reply-size
  // that the block cannot take.
  Server(kernel::Kernel& kernel, kernel::Notes& notes, const Options& options);
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  ~Server();

  // Serves until `stop` is set (checked twenty times a second), or after
  // one request with --once. Calls `on_ready` once every serving thread
  // waits for requests, so that a request sent from then on is never lost.
  void run(const std::atomic<bool>& stop, const std::function<void()>& on_ready);

  std::size_t block_size() const { return view_.get().size; }

 private:
  void start_serving(std::vector<std::thread>& servers, const std::atomic<bool>& stop,
                     std::atomic<int>& ended);
  void serve(const std::atomic<bool>& stop, kernel::Handle armed);
  bool answer();
  CaosReply reply_to(const std::string& request);
  void fail(std::exception_ptr failure);
  void forget_late_answer() noexcept;

  kernel::Kernel& kernel_;
  kernel::Notes& notes_;
  Options options_;
  link::GameNames names_;
  kernel::ScopedHandle instance_;
  kernel::ScopedView instance_view_;
  bool claimed_;
  kernel::ScopedHandle mapping_;
  kernel::ScopedView view_;
  kernel::ScopedHandle request_;
  kernel::ScopedHandle result_;
  // Open as long as the server, since a thread that sets it may still be
  // inside the set when the waiter it released goes on; under one name,
  // since one stand-in runs at a time and the next starts afresh what a
  // killed one left.
  kernel::ScopedHandle armed_;
  std::mutex serving_;  // the block and the machine, between the serving threads
  CaosMachine machine_;
  link::EngineHeader header_;  // under `serving_`
  std::atomic<bool> done_{false};
  std::mutex failing_;
  std::exception_ptr failure_;
};

}  // namespace quorlin::standin
