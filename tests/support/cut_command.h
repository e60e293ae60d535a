#pragma once

// A long command for tests that cut a send short: it sets the game
// variable "ran" first and "end" last, around comments, so that a cut
// anywhere leaves a part the engine would run, and a part run shows as
// "ran" without "end". What the game answers to kRanAndEnd tells: "900",
// nothing ran; "911", it ran whole.

#include <cstddef>
#include <string>

namespace quorlin::testing {

inline constexpr const char* kNeitherRan = "setv game \"ran\" 0 setv game \"end\" 0";
inline constexpr const char* kRanAndEnd = "outv 9 outv game \"ran\" outv game \"end\"";

inline std::string cut_command(std::size_t size = 280'000) {
  std::string command = "setv game \"ran\" 1\n";
  while (command.size() < size) {
    command += "* a line that the engine reads and skips\n";
  }
  return command + "setv game \"end\" 1\n";
}

}  // namespace quorlin::testing
