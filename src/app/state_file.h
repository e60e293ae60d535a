#pragma once

// The window's small files in the user's state folder (its history, its
// connection): plain files of the user's alone, written whole under another
// name and moved into place, never followed, and never lost. On Linux the
// folder itself must be the user's own, mode 0700, and not a link, or
// nothing is read from it or written there.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorlin::app {

// The file `name` in $XDG_STATE_HOME/quorlin, or ~/.local/state/quorlin, on
// Linux; in %LOCALAPPDATA%\Quorlin on Windows. Nothing when the system
// names no such folder.
std::optional<std::string> state_path(const std::string& name);

struct StateRead {
  std::string text;  // empty when there was no file
  // Said once when the file could not be read: what became of it.
  std::string notice;
};

// The text kept in `path` (`label` names it in messages: "the history").
// Anything there but a plain file of the user's is neither read nor
// followed. What cannot be read, or is not `readable`, is moved aside under
// a name of its own, never removed, and the notice says where.
StateRead read_state_file(const std::string& label, const std::string& path,
                          const std::function<bool(std::string_view)>& readable);

// Writes `text` to `path`, making its folder, readable by the user alone.
// Throws std::runtime_error, whose message names the file and the reason,
// having changed nothing there.
void write_state_file(const std::string& label, const std::string& path, const std::string& text);

// Held while a window reads a state file, changes it and writes it back, so
// that two windows never write over what the other has just written: a
// lock on a file of its own beside `path` ("history.lock"). It waits while
// another window holds it, for as long as that window keeps changing the
// file, and gives up once the file has stood still for 2 seconds. Throws
// std::runtime_error, naming `label`, when it cannot be taken. Released
// when it goes.
class StateLock {
 public:
  StateLock(const std::string& label, const std::string& path);
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;
  ~StateLock();

 private:
  std::intptr_t handle_;
};

}  // namespace quorlin::app
