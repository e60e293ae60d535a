#pragma once

// One command to the game and its reply back: open the block and the two
// events, write the request, reset the result event, pulse the request
// event, wait for the result event, read the reply, and release everything
// in the reverse order of acquisition on every way out.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/kernel.h"

namespace quorlin::link {

inline constexpr std::uint32_t kBlockSize = 1'048'600;
inline constexpr std::chrono::milliseconds kWaitLimit{5000};

struct GameNames {
  std::string_view block;
  std::string_view request;
  std::string_view result;
};

inline constexpr GameNames kGameNames{"Creatures Village_mem", "Creatures Village_request",
                                      "Creatures Village_result"};

struct ExchangeResult {
  std::string reply;
  kernel::WaitOutcome outcome = kernel::WaitOutcome::kFailed;
  std::string event_error;  // why an event could not be opened, if one could not

  bool answered() const { return outcome == kernel::WaitOutcome::kSignalled; }
};

// Throws kernel::KernelError when the block cannot be opened or mapped, and
// CommandTooLong when the text does not fit. An event that cannot be opened
// does not stop the exchange: the wait then fails or runs out.
ExchangeResult exchange(kernel::Kernel& kernel, const GameNames& names, std::string_view text,
                        std::chrono::milliseconds limit = kWaitLimit);

// The exchange with the game under its own names, returning the reply alone
// whatever the outcome of the wait.
std::string execute_caos(std::string_view text);

}  // namespace quorlin::link
