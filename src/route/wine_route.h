#pragma once

// The game under Wine, reached from Linux: quorlin-bridge.exe runs under
// `wine` in the game's prefix and carries each exchange to the game's
// objects there (bridge/messages.h). One bridge serves every exchange of a
// WineRoute, and a new one is started when it has ended.

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/child_process.h"
#include "bridge/messages.h"
#include "bridge/wine_command.h"
#include "kernel/notes.h"
#include "route/route.h"

namespace quorlin::route {

using bridge::BridgeCommand;
using bridge::BridgeError;
using bridge::BridgeTrouble;

// The name of the note that keeps, for a bridge's target, until when the
// answer to an exchange cut off with its bridge may still come.
std::string cut_note_name(const std::string& target);

class WineRoute final : public Route {
 public:
  // `notes` keeps, across our processes, that an exchange was cut off with
  // its bridge, so that its late answer is not taken for the next command's.
  explicit WineRoute(BridgeCommand command, kernel::Notes& notes = kernel::system_notes());
  WineRoute(const WineRoute&) = delete;
  WineRoute& operator=(const WineRoute&) = delete;
  ~WineRoute() override;

  // As link::exchange; throws BridgeError when the bridge cannot start,
  // ends during the exchange, or breaks the protocol, having stopped it.
  ExchangeResult exchange(std::string_view text, std::chrono::milliseconds limit,
                          const std::atomic<bool>* cancel) override;
  std::string where() const override { return command_.where + " (--wine)"; }

  // The running bridge's process, if one runs.
  pid_t bridge_pid() const { return child_ ? child_->pid() : -1; }

 private:
  // Starts a bridge and waits for its hello; false, with none left
  // running, when `cancel` is set meanwhile.
  bool start(const std::atomic<bool>* cancel);
  enum class Listened { kMessage, kCancelled, kEnded, kTimedOut };
  // Feeds the parser what the bridge says until a whole message stands in it
  // (`message`), `cancel` is seen set, the bridge ends, or `until` comes.
  // Throws ProtocolError.
  Listened listen(std::chrono::steady_clock::time_point until, const std::atomic<bool>* cancel,
                  std::optional<bridge::Message>& message);
  // The next message; nothing when `cancel` was set and the bridge did not
  // end its exchange soon after, and so was killed.
  std::optional<bridge::Message> next_message(std::chrono::steady_clock::time_point deadline,
                                              const std::atomic<bool>* cancel,
                                              std::chrono::milliseconds limit);
  [[noreturn]] void broken(BridgeTrouble trouble, const std::string& why,
                           std::chrono::milliseconds limit);

  BridgeCommand command_;
  kernel::Notes& notes_;
  std::string note_name_;
  std::unique_ptr<bridge::ChildProcess> child_;
  bridge::MessageParser parser_;
};

}  // namespace quorlin::route
