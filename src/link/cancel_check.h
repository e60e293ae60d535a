#pragma once

// How often a wait that can be cancelled looks at its flag, on every way to
// the game: setting the flag ends the wait within this long.

#include <chrono>

namespace quorlin::link {

inline constexpr std::chrono::milliseconds kCancelCheck{50};

}  // namespace quorlin::link
