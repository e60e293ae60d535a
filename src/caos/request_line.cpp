#include "caos/request_line.h"

#include <algorithm>

namespace quorlin::caos {

bool is_script_line(std::string_view line) {
  if (line.rfind("scrp ", 0) != 0) {
    return false;
  }
  int numbers = 0;
  std::size_t at = 5;
  while (at < line.size()) {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    const std::string_view word = line.substr(at, end - at);
    if (word.empty() || word.find_first_not_of("0123456789") != std::string_view::npos) {
      return false;
    }
    ++numbers;
    at = end + 1;
  }
  return numbers == 4;
}

RequestLine request_line(std::string_view text) {
  // A text of one line has its body, empty, at its end.
  const std::size_t line_end = std::min(text.find('\n'), text.size());
  std::string_view line = text.substr(0, line_end);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
    line.remove_suffix(1);
  }
  const bool ended = line_end < text.size();
  const std::size_t body = ended ? line_end + 1 : line_end;
  if (line == "execute") {
    return {RequestLine::kExecute, line, body, ended};
  }
  if (is_script_line(line)) {
    return {RequestLine::kScript, line, body, ended};
  }
  return {};
}

}  // namespace quorlin::caos
