#pragma once

// The small part of CAOS that the stand-in game understands: the words of
// standin/caos_commands.h, on integer and float values, and event scripts
// kept (install). A request is read whole before any of it runs; the reply
// is what the request printed, or one line "Error: ... at line L, column C".

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace quorlin::standin {

using CaosValue = std::variant<std::int32_t, float>;

// A variable: va00 to va99 by `index`, or, with no index, a game variable.
struct VariableName {
  int index = -1;
  std::string game;
};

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

  // Checks an event script and keeps it under "F G S E" (`numbers`, whole
  // numbers in decimal without leading zeros), as the game installs one.
  CaosReply install(std::string_view numbers, std::string_view script);

 private:
  CaosValue value_of(const VariableName& name) const;
  CaosValue& variable(const VariableName& name);

  std::array<CaosValue, 100> variables_{};
  std::map<std::string, CaosValue> game_variables_;  // a missing one reads as 0
  std::map<std::string, std::string> scripts_;       // "F G S E" to the script
};

}  // namespace quorlin::standin
