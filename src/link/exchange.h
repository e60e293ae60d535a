#pragma once

// One command to the game and its reply back: open the block and the two
// events, write the request, reset the result event, pulse the request
// event, wait for the result event, read the reply, and release everything
// in the reverse order of acquisition on every way out.
//
// Our own programs take turns: each exchange holds a lock of ours (never
// seen by the game) from before it writes until it has read the reply or
// given up. And when an exchange with a running game gives up without its
// answer, that answer may still come: the next exchange, if it comes before
// as long again has passed, first waits for it and discards it, and only
// then sends its own command.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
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

// Another program of ours kept its turn longer than we may wait for it.
class TurnTaken : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A command with a 0 byte inside, which the game would take for its end.
class CommandHasZeroByte : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ExchangeResult {
  std::string reply;
  kernel::WaitOutcome outcome = kernel::WaitOutcome::kFailed;
  bool interrupted = false;  // `cancel` ended the wait
  std::string late_notice;   // what became of an earlier command's late answer, if one was due

  bool answered() const { return outcome == kernel::WaitOutcome::kSignalled; }
};

// How long an exchange waits for its turn: longer than another one can
// hold it (its wait for a late answer, then its own wait).
std::chrono::milliseconds turn_limit(std::chrono::milliseconds limit);

// Throws kernel::KernelError when the block or either event cannot be
// opened (with the system's reason), CommandTooLong when the text does not
// fit, CommandHasZeroByte when it holds a 0 byte, and TurnTaken when another
// program of ours kept its turn too long; nothing is written or signalled
// then. Setting `cancel` ends the wait within about 50 ms, as interrupted.
ExchangeResult exchange(kernel::Kernel& kernel, const GameNames& names, std::string_view text,
                        std::chrono::milliseconds limit = kWaitLimit,
                        const std::atomic<bool>* cancel = nullptr);

// The exchange with the game under its own names, returning the reply alone
// whatever the outcome of the wait.
std::string execute_caos(std::string_view text);

// The names of our turn and of the note of a late answer, for a game.
std::string turn_name(const GameNames& names);
std::string late_answer_note(const GameNames& names);

}  // namespace quorlin::link
