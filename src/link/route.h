#pragma once

// Where a program's exchanges with the game go: straight to the game's
// objects through this system's kernel, or through a bridge to another
// system's (a Wine prefix's). Whatever the way, an exchange means the same:
// the same result and the same errors as exchange() under the game's names.

#include <atomic>
#include <chrono>
#include <string_view>

#include "link/exchange.h"

namespace quorlin::link {

class Route {
 public:
  virtual ~Route() = default;
  virtual ExchangeResult exchange(std::string_view text, std::chrono::milliseconds limit,
                                  const std::atomic<bool>* cancel) = 0;
};

class DirectRoute final : public Route {
 public:
  ExchangeResult exchange(std::string_view text, std::chrono::milliseconds limit,
                          const std::atomic<bool>* cancel) override;
};

}  // namespace quorlin::link
