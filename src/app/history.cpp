#include "app/history.h"

#include <algorithm>
#include <utility>

#include "base/thousands.h"

namespace quorlin::app {

History::History(std::vector<std::string> entries) : entries_(std::move(entries)) {
  if (entries_.size() > kMostKept) {
    entries_.erase(entries_.begin(),
                   entries_.begin() + static_cast<std::ptrdiff_t>(entries_.size() - kMostKept));
  }
}

void History::add(const std::string& command) {
  shown_.reset();
  add_to(entries_, command);
}

void History::add_to(std::vector<std::string>& entries, const std::string& command) {
  if (!entries.empty() && entries.back() == command) {
    return;
  }
  entries.push_back(command);
  if (entries.size() > kMostKept) {
    entries.erase(entries.begin(),
                  entries.begin() + static_cast<std::ptrdiff_t>(entries.size() - kMostKept));
  }
}

std::optional<std::string> History::older(const std::string& editing) {
  if (!shown_) {
    if (entries_.empty()) {
      return std::nullopt;
    }
    editing_ = editing;
    shown_ = entries_.size() - 1;
    return entries_[*shown_];
  }
  if (*shown_ == 0) {
    return std::nullopt;
  }
  return entries_[--*shown_];
}

std::optional<std::string> History::newer() {
  if (!shown_) {
    return std::nullopt;
  }
  // With three entries the last is 2, and 2 + 1 == 3 means there is nothing newer but the text put
  // aside.
  if (*shown_ + 1 == entries_.size()) {
    shown_.reset();
    return std::move(editing_);
  }
  return entries_[++*shown_];
}

std::string history_file_text(const std::vector<std::string>& entries) {
  std::string text;
  for (const std::string& entry : entries) {
    for (const char c : entry) {
      // Escaping both characters leaves a bare line feed to mean only the end of an entry.
      text += c == '\\' ? "\\\\" : c == '\n' ? "\\n" : std::string(1, c);
    }
    text += '\n';
  }
  return text;
}

std::optional<std::vector<std::string>> history_entries(std::string_view text) {
  std::vector<std::string> entries;
  std::string entry;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      entries.push_back(std::move(entry));
      entry.clear();
    } else if (c != '\\') {
      entry += c;
    } else if (i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == 'n')) {
      // Steps over the second character of the pair, so that in "\\\\n" the "n" stays a plain
      // letter.
      entry += text[++i] == 'n' ? '\n' : '\\';
    } else {
      return std::nullopt;
    }
  }
  // A last line without its line feed is still an entry.
  if (!entry.empty()) {
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string history_entry(const std::string& command) {
  if (command.size() <= kLongestKept) {
    return command;
  }
  const std::size_t end = std::min(command.find_first_of("\r\n"), std::size_t{200});
  return "* not kept whole: a command of " + base::with_thousands(command.size()) +
         " bytes that began \"" + command.substr(0, end) + "\"";
}

}  // namespace quorlin::app
