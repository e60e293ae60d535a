#pragma once

// Where the window keeps its history across runs, and how it reads and
// writes it: a state file (state_file.h) named "history".

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorlin::app {

// $XDG_STATE_HOME/quorlin/history, or ~/.local/state/quorlin/history, on
// Linux; %LOCALAPPDATA%\Quorlin\history on Windows. Nothing when the
// system names no such folder.
std::optional<std::string> history_path();

struct HistoryRead {
  std::vector<std::string> entries;
  // Said once when the file could not be read: what became of it.
  std::string notice;
};

// The entries kept in `path`; none when there is no file. Anything there
// but a plain file of the user's is neither read nor followed. What cannot
// be read as a history (that too) is moved aside under a name of its own,
// never removed, and the notice says where.
HistoryRead read_history(const std::string& path);

// Writes the entries to `path`, making its folder, readable by the user
// alone. Throws std::runtime_error, whose message names the file and the
// reason, having changed nothing there.
void write_history(const std::string& path, const std::vector<std::string>& entries);

// The same for any list that the window keeps a line an entry, `label`
// naming it in messages.
HistoryRead read_state_list(const std::string& label, const std::string& path);
void write_state_list(const std::string& label, const std::string& path,
                      const std::vector<std::string>& entries);

// Changes the list kept in `path` by `change`, under the file's lock, so
// that the entries another window wrote meanwhile are kept: reads it
// afresh, changes it, and writes it back. Returns the list as written.
// Throws std::runtime_error as write_state_list does, or when the lock
// cannot be taken, having changed nothing.
std::vector<std::string> update_state_list(
    const std::string& label, const std::string& path,
    const std::function<void(std::vector<std::string>&)>& change);

// Adds `command` to the history in `path` by the history's rule, merged
// with what other windows have kept there; the history as written.
std::vector<std::string> add_to_history(const std::string& path, const std::string& command);

}  // namespace quorlin::app
