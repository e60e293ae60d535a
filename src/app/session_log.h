#pragma once

// The log of the window's session: every exchange, when and where it went,
// the command by its first line and size, how it ended, and the reply. It
// is the window's alone, kept until the window closes or it is cleared.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorlin::app {

// The most of one reply that the log keeps; the rest is counted.
inline constexpr std::size_t kLongestLoggedReply = 16 * 1024;

struct LogEntry {
  std::string time;   // "14:02:31", the wall clock's
  std::string where;  // where the command went
  std::string command;
  std::string ended;  // "answered in 3 ms"
  std::string reply;
};

// `command` as the log names it: its first line (cut when long), and its
// size when it is more than that line.
std::string command_label(std::string_view command);

// The entry as the log pane shows it, ending with a line feed.
std::string log_text(const LogEntry& entry);

// The wall clock's time now, "14:02:31".
std::string clock_time();

class SessionLog {
 public:
  // Keeps the entry; what the pane adds for it.
  std::string add(LogEntry entry);
  void clear() {
    text_.clear();
    count_ = 0;
  }
  const std::string& text() const { return text_; }
  std::size_t count() const { return count_; }

 private:
  std::string text_;
  std::size_t count_ = 0;
};

}  // namespace quorlin::app
