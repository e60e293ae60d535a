#pragma once

// An engine's CAOS port as openc2e serves it (see docs/tcp-protocol.md), in
// a thread of the test: on 127.0.0.1, it reads a request up to "rscr" and a
// line feed or the client's half-close, answers, and closes; a peer at any
// other address is closed unanswered. Its manners make it misbehave.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorlin::testing {

class FakeEngine {
 public:
  enum class Manner {
    kAnswer,       // answers each whole request
    kNeverAnswer,  // takes the request, then keeps the connection open
    kCloseEarly,   // closes after the first bytes, before the request's end
    kNeverRead,    // takes the connection and reads nothing
  };
  using Answer = std::function<std::string(const std::string& request)>;

  explicit FakeEngine(Answer answer, Manner manner = Manner::kAnswer);
  FakeEngine(const FakeEngine&) = delete;
  FakeEngine& operator=(const FakeEngine&) = delete;
  ~FakeEngine();

  std::uint16_t port() const { return port_; }
  // The requests taken whole, without their "rscr" line.
  std::vector<std::string> requests() const;
  // Connections that ended before their request did: reset by the client
  // (which runs nothing), or closed by it (which the engine would run).
  int resets() const { return resets_.load(); }
  int unfinished_closes() const { return unfinished_closes_.load(); }
  // Replies that met a closed connection: each would have ended openc2e.
  int replies_to_nobody() const { return replies_to_nobody_.load(); }
  // Connections whose reply was written whole and then closed.
  int replies_written() const { return replies_written_.load(); }
  std::size_t bytes_read() const { return bytes_read_.load(); }

 private:
  void serve();
  void serve_one(int client);

  Answer answer_;
  Manner manner_;
  std::uint16_t port_ = 0;  // set by the listener's making, so before it
  int listener_ = -1;
  std::atomic<bool> stop_{false};
  mutable std::mutex guard_;
  std::vector<std::string> requests_;
  std::atomic<int> resets_{0};
  std::atomic<int> unfinished_closes_{0};
  std::atomic<int> replies_to_nobody_{0};
  std::atomic<int> replies_written_{0};
  std::atomic<std::size_t> bytes_read_{0};
  std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens, for now.
std::uint16_t unused_port();

}  // namespace quorlin::testing
