#include "app/text_places.h"

#include <algorithm>

namespace quorlin::app {
namespace {

// For ASCII only, whatever the locale.
char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_at(std::string_view text, std::size_t at, std::string_view what) {
  if (at + what.size() > text.size()) {
    return false;
  }
  for (std::size_t k = 0; k < what.size(); ++k) {
    const char a = text[at + k];
    const char b = what[k];
    // Only ASCII letters fold: a game text's bytes 128-255 are themselves.
    const bool ascii = static_cast<unsigned char>(a) < 0x80 && static_cast<unsigned char>(b) < 0x80;
    if (ascii ? folded(a) != folded(b) : a != b) {
      return false;
    }
  }
  return true;
}

std::optional<std::size_t> next_place(std::string_view text, std::string_view what,
                                      std::size_t from) {
  for (std::size_t at = from; at + what.size() <= text.size(); ++at) {
    if (same_at(text, at, what)) {
      return at;
    }
  }
  return std::nullopt;
}

}  // namespace

std::size_t line_count(std::string_view text) {
  return 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::optional<std::size_t> line_start(std::string_view text, std::size_t number) {
  if (number == 0) {
    return std::nullopt;
  }
  std::size_t at = 0;
  for (std::size_t line = 1; line < number; ++line) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) {
      return std::nullopt;
    }
    at = end + 1;
  }
  return at;
}

toolkit::TextRange line_at(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  const std::size_t before = offset == 0 ? std::string_view::npos : text.rfind('\n', offset - 1);
  const std::size_t begin = before == std::string_view::npos ? 0 : before + 1;
  const std::size_t end = std::min(text.find('\n', offset), text.size());
  return {begin, end};
}

std::size_t line_number_at(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  return 1 + static_cast<std::size_t>(std::count(
                 text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

std::optional<toolkit::TextRange> find_text(std::string_view text, std::string_view what,
                                            std::size_t from, bool forward) {
  if (what.empty() || what.size() > text.size()) {
    return std::nullopt;
  }
  from = std::min(from, text.size());
  if (forward) {
    std::optional<std::size_t> at = next_place(text, what, from);
    if (!at) {
      at = next_place(text, what, 0);
    }
    if (!at) {
      return std::nullopt;
    }
    return toolkit::TextRange{*at, *at + what.size()};
  }
  // Backward: the last place that begins before `from`, else the last of all.
  const auto last_before = [&](std::size_t limit) -> std::optional<std::size_t> {
    for (std::size_t at = std::min(limit, text.size() - what.size() + 1); at-- > 0;) {
      if (same_at(text, at, what)) {
        return at;
      }
    }
    return std::nullopt;
  };
  std::optional<std::size_t> at = last_before(from);
  if (!at) {
    at = last_before(text.size());
  }
  if (!at) {
    return std::nullopt;
  }
  return toolkit::TextRange{*at, *at + what.size()};
}

Replaced replace_all(std::string_view text, std::string_view what, std::string_view with) {
  Replaced done;
  if (what.empty()) {
    done.text = std::string(text);
    return done;
  }
  std::size_t at = 0;
  std::size_t first = text.size();
  std::size_t last_end = 0;
  while (const std::optional<std::size_t> found = next_place(text, what, at)) {
    done.text.append(text.substr(at, *found - at));
    done.text.append(with);
    first = std::min(first, *found);
    last_end = *found + what.size();
    at = last_end;
    ++done.count;
  }
  done.text.append(text.substr(at));
  done.changed = done.count == 0 ? toolkit::TextRange{} : toolkit::TextRange{first, last_end};
  return done;
}

Commented toggle_comment(std::string_view text, toolkit::TextRange selection) {
  const std::size_t from = std::min(selection.begin, selection.end);
  std::size_t to = std::max(selection.begin, selection.end);
  // A selection that ends at a line's start leaves that line be.
  if (to > from && text[std::min(to, text.size()) - 1] == '\n') {
    --to;
  }
  const toolkit::TextRange lines{line_at(text, from).begin, line_at(text, to).end};
  const std::string_view part = text.substr(lines.begin, lines.end - lines.begin);
  const auto indent_of = [](std::string_view line) {
    return std::min(line.find_first_not_of(" \t"), line.size());
  };
  bool all_marked = true;
  bool any_words = false;
  for (std::size_t at = 0; at <= part.size();) {
    const std::size_t end = std::min(part.find('\n', at), part.size());
    const std::string_view line = part.substr(at, end - at);
    const std::size_t indent = indent_of(line);
    if (indent < line.size()) {
      any_words = true;
      all_marked = all_marked && line[indent] == '*';
    }
    at = end + 1;
  }
  const bool take_off = any_words && all_marked;
  Commented done{lines, {}};
  for (std::size_t at = 0; at <= part.size();) {
    const std::size_t end = std::min(part.find('\n', at), part.size());
    std::string_view line = part.substr(at, end - at);
    const std::size_t indent = indent_of(line);
    std::string turned(line);
    if (take_off && indent < line.size()) {
      const std::size_t mark = line.size() > indent + 1 && line[indent + 1] == ' ' ? 2 : 1;
      turned.erase(indent, mark);
    } else if (!take_off && (indent < line.size() || !any_words)) {
      turned.insert(indent, "* ");
    }
    done.text += turned;
    if (end < part.size()) {
      done.text += '\n';
    }
    at = end + 1;
  }
  return done;
}

}  // namespace quorlin::app
