#pragma once

// The exit statuses of every program of Quorlin's, one meaning each.

namespace quorlin::base {

inline constexpr int kExitAnswered = 0;   // done; for quorlin-inject, the game answered
inline constexpr int kExitError = 1;      // an error that the message explains
inline constexpr int kExitUsage = 2;      // the command line is wrong
inline constexpr int kExitNoAnswer = 3;   // the game did not answer
inline constexpr int kExitGameError = 4;  // the game ran the command and reported an error

}  // namespace quorlin::base
