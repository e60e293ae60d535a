#pragma once

// A kernel for tests: logs every call in order, keeps the block in ordinary
// memory, lets a test play the game during a wait, and fails any chosen call
// the way the real kernel would.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kernel/kernel.h"

namespace quorlin::kernel {

class RecordingKernel final : public Kernel {
 public:
  explicit RecordingKernel(std::size_t block_size = 1'048'600);

  // The `occurrence`-th call (from 1) of `operation` fails, e.g.
  // fail_on("create_event", 2) fails the second event.
  void fail_on(const std::string& operation, int occurrence = 1);

  // Runs in place of waiting on an event; the default times out.
  std::function<WaitOutcome(View block)> on_wait;

  const std::vector<std::string>& calls() const { return calls_; }
  std::vector<unsigned char>& block() { return block_; }
  int open_handles() const { return open_handles_; }
  int mapped_views() const { return mapped_views_; }

  Handle create_mapping(const std::string& name, std::uint32_t size) override;
  View map_view(Handle mapping) override;
  void unmap_view(View view) noexcept override;
  EventOpening create_event(const std::string& name, EventMode mode) override;
  bool reset_event(Handle event) noexcept override;
  bool set_event(Handle event) noexcept override;
  bool pulse_event(Handle event) noexcept override;
  WaitOutcome wait(Handle event, std::chrono::milliseconds limit) noexcept override;
  void close(Handle object) noexcept override;

 private:
  bool should_fail(const std::string& operation);
  void record(std::string call) noexcept;
  static std::string id(Handle handle);

  std::vector<unsigned char> block_;
  std::vector<std::string> calls_;
  std::map<std::string, int> counts_;
  std::map<std::string, int> failures_;
  std::uintptr_t next_handle_ = 1;
  int open_handles_ = 0;
  int mapped_views_ = 0;
};

}  // namespace quorlin::kernel
