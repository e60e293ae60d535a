#pragma once

// Short notes of the current user's that outlive every process: one
// program leaves word for the next (a late answer still due, say).

#include <optional>
#include <string>

namespace quorlin::kernel {

class Notes {
 public:
  virtual ~Notes() = default;

  // Keeps `text` under `name` until it is taken: take_note returns it and
  // removes it, or returns nothing when there is none. Each throws
  // KernelError when the note cannot be kept or read.
  virtual void keep_note(const std::string& name, const std::string& text) = 0;
  virtual std::optional<std::string> take_note(const std::string& name) = 0;
};

// The platform's own notes, alive for the whole process.
Notes& system_notes();

}  // namespace quorlin::kernel
