#pragma once

// What is known of other processes: only whether one has ended.

#include <cstdint>

namespace quorlin::kernel {

class Processes {
 public:
  virtual ~Processes() = default;

  // Whether the process with this id (a game's, from its block's header)
  // has ended, or never was. A process that cannot be asked counts as
  // running. Never blocks.
  virtual bool process_has_ended(std::uint32_t id) noexcept = 0;
};

// The platform's own, alive for the whole process.
Processes& system_processes();

}  // namespace quorlin::kernel
