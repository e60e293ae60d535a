#pragma once

// Where each line of an editor's text begins, kept up to date from each
// change instead of asked of the control: Wine's rich edit walks its whole
// text to answer each such question. Offsets count code units, a line end
// ('\r', as a rich edit gives its text) one unit.

#include <cstddef>
#include <string_view>
#include <vector>

#include "toolkit/sheet.h"

namespace quorlin::toolkit {

class LineTable {
 public:
  explicit LineTable(std::u16string_view text = {});

  std::size_t count() const { return starts_.size(); }
  std::size_t length() const { return length_; }
  std::size_t start(std::size_t line) const { return starts_[line]; }
  // Where the line's text ends, before its line end.
  std::size_t end(std::size_t line) const;
  // The line that `offset` is on; the last one for an offset past the end.
  std::size_t line_of(std::size_t offset) const;

  // Lines first to last, both included.
  struct Lines {
    std::size_t first = 0;
    std::size_t last = 0;
  };
  // The lines that a change of [begin, end) touches, in the text as it was.
  Lines around(std::size_t begin, std::size_t end) const;
  // Their text with its line ends: up to the start of the line after them,
  // or to the end of the text.
  TextRange range_of(Lines lines) const;
  // Those lines now read `text`. False, and the table unchanged, when
  // `text` cannot be them: it must end in a line end unless a line follows.
  bool replace(Lines lines, std::u16string_view text);

 private:
  std::vector<std::size_t> starts_;  // starts_[0] is 0
  std::size_t length_ = 0;
};

}  // namespace quorlin::toolkit
