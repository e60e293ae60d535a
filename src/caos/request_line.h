#pragma once

// The first line of a request in the engine's forms: "execute", then CAOS
// to run; or "scrp F G S E" (four whole numbers), then an event script's
// body. The one reader of that line for every way to the game and for the
// stand-in: a CR before the line feed and blanks at the line's end are
// not part of it.

#include <cstddef>
#include <string_view>

namespace quorlin::caos {

struct RequestLine {
  enum Kind { kNone, kExecute, kScript };
  Kind kind = kNone;
  std::string_view line;  // the line without its end and trailing blanks
  std::size_t body = 0;   // where the script begins: after the line, or 0
  // The line has its line feed: the shared memory's engine takes the form
  // only then, where the TCP engines take a lone line too.
  bool ended = false;
};

RequestLine request_line(std::string_view text);

// "scrp F G S E", each of the four a whole number, one space apart.
bool is_script_line(std::string_view line);

}  // namespace quorlin::caos
