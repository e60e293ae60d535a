#include "app/history_file.h"

#include "app/history.h"
#include "app/state_file.h"

namespace quorlin::app {

namespace {
constexpr const char* kLabel = "the history";
}  // namespace

std::optional<std::string> history_path() { return state_path("history"); }

HistoryRead read_history(const std::string& path) { return read_state_list(kLabel, path); }

void write_history(const std::string& path, const std::vector<std::string>& entries) {
  write_state_list(kLabel, path, entries);
}

HistoryRead read_state_list(const std::string& label, const std::string& path) {
  // The check parses the whole text only to learn whether it is a list.
  StateRead read = read_state_file(
      label, path, [](std::string_view text) { return history_entries(text).has_value(); });
  HistoryRead history;
  // Text that does not parse gives an empty list, so callers need no separate case.
  history.entries = history_entries(read.text).value_or(std::vector<std::string>{});
  history.notice = std::move(read.notice);
  return history;
}

void write_state_list(const std::string& label, const std::string& path,
                      const std::vector<std::string>& entries) {
  write_state_file(label, path, history_file_text(entries));
}

std::vector<std::string> update_state_list(
    const std::string& label, const std::string& path,
    const std::function<void(std::vector<std::string>&)>& change) {
  const StateLock lock(label, path);
  std::vector<std::string> entries = read_state_list(label, path).entries;
  change(entries);
  write_state_list(label, path, entries);
  return entries;
}

std::vector<std::string> add_to_history(const std::string& path, const std::string& command) {
  return update_state_list(kLabel, path, [&command](std::vector<std::string>& entries) {
    History::add_to(entries, command);
  });
}

}  // namespace quorlin::app
