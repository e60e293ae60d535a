#pragma once

// The game under Wine, reached from Linux: quorlin-bridge.exe runs under
// `wine` in the game's prefix and carries each exchange to the game's
// objects there (bridge/frames.h). One bridge serves every exchange of a
// WineBridge, and a new one is started when it has ended.

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/child_process.h"
#include "bridge/frames.h"
#include "kernel/notes.h"
#include "link/route.h"

namespace quorlin::bridge {

// What kept a command from crossing the bridge, for callers that act on it;
// the message says it to the user.
enum class BridgeTrouble {
  kNoWine,           // Wine is not installed
  kNoPrefix,         // the prefix, or the home it is in, is not there
  kNotAPrefix,       // the folder is not a prefix that Wine made
  kNoBridgeProgram,  // quorlin-bridge.exe is not installed
  kStart,            // the bridge did not start, or is not ours
  kLost,             // the bridge ended, hung or broke its protocol in an exchange
};

// Wine or the bridge cannot be used; the message says why and what to do.
class BridgeError : public std::runtime_error {
 public:
  BridgeError(BridgeTrouble trouble, const std::string& message)
      : std::runtime_error(message), trouble_(trouble) {}
  BridgeTrouble trouble() const { return trouble_; }

 private:
  BridgeTrouble trouble_;
};

struct BridgeCommand {
  std::vector<std::string> argv;
  std::vector<std::string> environment;  // NAME=VALUE, added to ours
  std::string target;                    // where it reaches, for messages
};

// The bridge under Wine in `prefix`, or when it is empty in $WINEPREFIX,
// then ~/.wine. Throws BridgeError when Wine is not installed, the prefix
// is not a Wine prefix, or quorlin-bridge.exe is not where it is installed.
// The bridge reaches the objects of `game` (link::game_names).
BridgeCommand wine_bridge_command(const std::string& prefix,
                                  std::string_view game = link::kDefaultGame);

// Whether `folder` is a prefix that Wine made: it has system.reg, or, until
// the first wineserver in it has saved the registry, dosdevices.
bool is_wine_prefix(const std::string& folder);

// The name of the note that keeps, for a bridge's target, until when the
// answer to an exchange cut off with its bridge may still come.
std::string cut_note_name(const std::string& target);

class WineBridge final : public link::Route {
 public:
  // `notes` keeps, across our processes, that an exchange was cut off with
  // its bridge, so that its late answer is not taken for the next command's.
  explicit WineBridge(BridgeCommand command, kernel::Notes& notes = kernel::system_notes());
  WineBridge(const WineBridge&) = delete;
  WineBridge& operator=(const WineBridge&) = delete;
  ~WineBridge() override;

  // As link::exchange; throws BridgeError when the bridge cannot start,
  // ends during the exchange, or breaks the protocol, having stopped it.
  link::ExchangeResult exchange(std::string_view text, std::chrono::milliseconds limit,
                                const std::atomic<bool>* cancel) override;
  std::string where() const override { return command_.target + " (--wine)"; }

  // The running bridge's process, if one runs.
  pid_t bridge_pid() const { return child_ ? child_->pid() : -1; }

 private:
  // Starts a bridge and waits for its hello; false, with none left
  // running, when `cancel` is set meanwhile.
  bool start(const std::atomic<bool>* cancel);
  enum class Listened { kFrame, kCancelled, kEnded, kTimedOut };
  // Feeds the parser what the bridge says until a whole frame stands in it
  // (`frame`), `cancel` is seen set, the bridge ends, or `until` comes.
  // Throws ProtocolError.
  Listened listen(std::chrono::steady_clock::time_point until, const std::atomic<bool>* cancel,
                  std::optional<Frame>& frame);
  // The next frame; nothing when `cancel` was set and the bridge did not
  // end its exchange soon after, and so was killed.
  std::optional<Frame> next_frame(std::chrono::steady_clock::time_point deadline,
                                  const std::atomic<bool>* cancel, std::chrono::milliseconds limit);
  [[noreturn]] void broken(BridgeTrouble trouble, const std::string& why,
                           std::chrono::milliseconds limit);

  BridgeCommand command_;
  kernel::Notes& notes_;
  std::string note_name_;
  std::unique_ptr<ChildProcess> child_;
  FrameParser parser_;
};

}  // namespace quorlin::bridge
