/*
 * Keeps the sorted start offsets of the lines and the total length, and answers every query from
 * them. A change is located with around and its range read with range_of, both before replace,
 * which splices in the new starts and shifts the later ones.
 */
#include "toolkit/line_table.h"

#include <algorithm>
#include <iterator>

namespace quorlin::toolkit {

LineTable::LineTable(std::u16string_view text) : starts_{0} { replace({0, 0}, text); }

std::size_t LineTable::end(std::size_t line) const {
  return line + 1 < starts_.size() ? starts_[line + 1] - 1 : length_;
}

std::size_t LineTable::line_of(std::size_t offset) const {
  // The first start beyond the offset, less one, is its line. As starts_[0] is 0, the subtraction
  // cannot wrap.
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  return static_cast<std::size_t>(std::distance(starts_.begin(), after)) - 1;
}

LineTable::Lines LineTable::around(std::size_t begin, std::size_t end) const {
  return {line_of(begin), line_of(std::max(begin, end))};
}

TextRange LineTable::range_of(Lines lines) const {
  return {starts_[lines.first],
          lines.last + 1 < starts_.size() ? starts_[lines.last + 1] : length_};
}

bool LineTable::replace(Lines lines, std::u16string_view text) {
  const bool followed = lines.last + 1 < starts_.size();
  // Without its final line end the text would run into the following line, whose start is kept.
  if (followed && (text.empty() || text.back() != u'\r')) {
    return false;
  }
  const TextRange was = range_of(lines);
  std::vector<std::size_t> made;
  for (std::size_t k = 0; k < text.size(); ++k) {
    // The last line end of lines that are followed begins the next one.
    if (text[k] == u'\r' && (k + 1 < text.size() || !followed)) {
      made.push_back(was.begin + k + 1);
    }
  }
  const auto first = starts_.begin() + static_cast<std::ptrdiff_t>(lines.first) + 1;
  const auto after = starts_.begin() + static_cast<std::ptrdiff_t>(lines.last) + 1;
  for (auto line = after; line != starts_.end(); ++line) {
    *line = *line - (was.end - was.begin) + text.size();
  }
  starts_.insert(starts_.erase(first, after), made.begin(), made.end());
  length_ = length_ - (was.end - was.begin) + text.size();
  return true;
}

}  // namespace quorlin::toolkit
