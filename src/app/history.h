#pragma once

// The commands injected from the window, newest last, and the walk through
// them that Ctrl+Up and Ctrl+Down make in the input pane.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlin::app {

class History {
 public:
  static constexpr std::size_t kMostKept = 1000;

  explicit History(std::vector<std::string> entries = {});

  // Keeps `command` as the newest, unless it is the newest already; the
  // oldest go past kMostKept. Ends a walk.
  void add(const std::string& command);

  // The same rule for a list of entries, newest last.
  static void add_to(std::vector<std::string>& entries, const std::string& command);

  // One step of a walk: the entry before or after the one shown, or nothing
  // at either end. `editing` is the pane's text; the first step back keeps
  // it, and the last step forward gives it back.
  std::optional<std::string> older(const std::string& editing);
  std::optional<std::string> newer();

  const std::vector<std::string>& entries() const { return entries_; }

 private:
  std::vector<std::string> entries_;
  std::optional<std::size_t> shown_;  // while walking, the entry in the pane
  std::string editing_;
};

// The longest command that the history keeps whole.
inline constexpr std::size_t kLongestKept = 64 * 1024;

// What the history keeps of `command`: the command itself, or for one
// longer than kLongestKept a CAOS comment that names its first line and
// size, which does nothing if it is sent.
std::string history_entry(const std::string& command);

// The history file's text: one entry a line, a backslash written "\\" and
// a line feed "\n", so that every command takes one line.
std::string history_file_text(const std::vector<std::string>& entries);

// The entries of a history file's text, or nothing when it is not one (a
// backslash before anything but "\\" or "n", or at a line's end).
std::optional<std::vector<std::string>> history_entries(std::string_view text);

}  // namespace quorlin::app
