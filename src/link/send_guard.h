#pragma once

// Keeps a request from running in part, whatever ends this program. Before
// the first byte of a request that cannot go to the system in one call, a
// guard is started: a process of its own that holds a copy of the
// connection. Should this program end before it lets the guard go, by any
// means, kill -9 and a crash included, the guard sends `tail` (the end that
// makes the engine refuse a request cut anywhere) and finishes the
// connection as a keeper does (connection_keeper.h), so that the engine
// runs none of a request it had only in part. A request that had gone
// whole is ended by its own "rscr" first, so the tail changes nothing.
// Where no process can be made to hold a connection (Windows), a guard
// does nothing.

#include <string_view>

#include "link/socket_api.h"

namespace quorlin::link {

class SendGuard {
 public:
  SendGuard() = default;
  SendGuard(const SendGuard&) = delete;
  SendGuard& operator=(const SendGuard&) = delete;
  SendGuard(SendGuard&& other) noexcept;
  SendGuard& operator=(SendGuard&& other) noexcept;
  // Lets the guard go.
  ~SendGuard();

  // Starts a guard over `stream`, which will send `tail` (the guard has its
  // own copy). False when no process could be made.
  bool start(net::Native stream, std::string_view tail);
  // The exchange has ended as this program meant it to: the guard closes
  // its copy of the connection and sends nothing. Waits for it to go.
  void release() noexcept;
  bool active() const { return pid_ > 0; }

 private:
  int told_ = -1;  // the program's end of the socket pair to the guard
  int pid_ = -1;
};

}  // namespace quorlin::link
