#pragma once

// The small part of CAOS that the stand-in game understands: outs, outv,
// and setv/addv/subv/mulv/divv/modv on va00 to va99, with integer and float
// values. A request is read whole before any of it runs; the reply is what
// the request printed, or one line "Error: ... at line L, column C".

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace quorlin::standin {

using CaosValue = std::variant<std::int32_t, float>;

// What a request made: its reply, and whether that is an error's.
struct CaosReply {
  std::string text;
  bool failed = false;
};

class CaosMachine {
 public:
  // Runs a request and returns its reply. Variables keep their values from
  // one request to the next; a request with a syntax error runs nothing.
  CaosReply run(std::string_view request);
  std::string evaluate(std::string_view request) { return run(request).text; }

  // Checks a script without running it: the error's reply, or an empty one.
  static CaosReply check(std::string_view script);

 private:
  std::array<CaosValue, 100> variables_{};
};

}  // namespace quorlin::standin
