#include "app/session_log.h"

#include <ctime>

#include "base/thousands.h"

namespace quorlin::app {
namespace {

constexpr std::size_t kLongestLabel = 80;

}  // namespace

std::string command_label(std::string_view command) {
  const std::size_t end = command.find_first_of("\r\n");
  std::string_view first = command.substr(0, end);
  std::string label(first.substr(0, kLongestLabel));
  if (first.size() > kLongestLabel) {
    label += "...";
  }
  if (label.size() != command.size()) {
    label +=
        " (" + base::with_thousands(command.size()) + (command.size() == 1 ? " byte)" : " bytes)");
  }
  return label;
}

std::string log_text(const LogEntry& entry) {
  std::string text = "[" + entry.time + "] " + entry.command + "\n    to " + entry.where + ", " +
                     entry.ended + "\n";
  std::string_view reply = entry.reply;
  const std::size_t cut =
      reply.size() > kLongestLoggedReply ? reply.size() - kLongestLoggedReply : 0;
  reply = reply.substr(0, kLongestLoggedReply);
  if (!reply.empty()) {
    text += reply;
    if (reply.back() != '\n') {
      text += '\n';
    }
  }
  if (cut > 0) {
    text += "(and " + base::with_thousands(cut) + " characters more)\n";
  }
  return text;
}

std::string clock_time() {
  const std::time_t now = std::time(nullptr);
  std::tm local = {};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  char shown[16] = {};
  std::strftime(shown, sizeof shown, "%H:%M:%S", &local);
  return shown;
}

std::string SessionLog::add(LogEntry entry) {
  std::string added = (count_ == 0 ? "" : "\n") + log_text(entry);
  text_ += added;
  ++count_;
  return added;
}

}  // namespace quorlin::app
