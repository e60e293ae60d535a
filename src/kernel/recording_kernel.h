#pragma once

// A kernel for tests: logs every call in order, keeps each named block in
// ordinary memory, lets a test play the game during a wait, and fails any
// chosen call the way the real kernel would.
//
// It keeps the contract of kernel.h for one thread, with these exceptions:
// - A wait never blocks. A wait on an event that is not signalled runs
//   on_wait in place of waiting, or else times out at once, whatever its
//   limit; so there are no other waiters, and a pulse never releases one.
// - It knows no other process, so nothing can die while holding an object,
//   and a turn that is held is never given: take_turn returns null at once.
//   An event lives until its last handle is closed; a block lives as long
//   as the fake, so that a test can look at it afterwards.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kernel/kernel.h"
#include "kernel/notes.h"
#include "kernel/processes.h"
#include "kernel/system.h"

namespace quorlin::kernel {

// It plays the notes and the processes too, logged in the same order.
class RecordingKernel final : public Kernel, public Notes, public Processes {
 public:
  // No block exists beforehand: each mapping is made at the size asked.
  static constexpr std::size_t kNoBlock = 0;

  // The first mapping opened finds a block of `block_size` bytes already
  // made, as the game makes its block; block() is that block.
  explicit RecordingKernel(std::size_t block_size = 1'048'600);

  // The `occurrence`-th call (from 1) of `operation` fails, e.g.
  // fail_on("create_event", 2) fails the second event.
  void fail_on(const std::string& operation, int occurrence = 1);

  // Runs in place of waiting on an event that is not signalled; the
  // default times out.
  std::function<WaitOutcome(View block)> on_wait;
  // Answers process_has_ended, unrecorded; no process ends by default.
  std::function<bool(std::uint32_t id)> on_process_query;

  // The three as one system, for an exchange.
  System system() { return System{*this, *this, *this}; }

  const std::vector<std::string>& calls() const { return calls_; }
  std::vector<unsigned char>& block() { return block_; }
  int open_handles() const { return static_cast<int>(handles_.size()); }
  int mapped_views() const { return mapped_views_; }

  Handle create_mapping(const std::string& name, std::uint32_t size,
                        bool* existed = nullptr) override;
  View map_view(Handle mapping) override;
  void unmap_view(View view) noexcept override;
  // The fake's objects never shrink; not a call worth recording.
  void check_intact(Handle, View) override {}
  Handle create_event(const std::string& name, EventMode mode) override;
  bool reset_event(Handle event) noexcept override;
  bool set_event(Handle event) noexcept override;
  bool pulse_event(Handle event) noexcept override;
  WaitOutcome wait(Handle event, std::chrono::milliseconds limit) noexcept override;
  bool keep_waiter_slot(Handle event) noexcept override;
  WaitOutcome signal_and_wait(Handle to_set, Handle to_wait,
                              std::chrono::milliseconds limit) noexcept override;
  Handle take_turn(const std::string& name, std::chrono::milliseconds limit) override;
  // Unrecorded: whether the game's block is made, or a mapping of that
  // name is open here.
  bool mapping_may_be_held(const std::string& name) noexcept override;
  void keep_note(const std::string& name, const std::string& text) override;
  std::optional<std::string> take_note(const std::string& name) override;
  bool process_has_ended(std::uint32_t id) noexcept override {
    return on_process_query && on_process_query(id);
  }
  void close(Handle object) noexcept override;

  const std::map<std::string, std::string>& notes() const { return notes_; }

 private:
  struct EventState {
    bool manual = false;
    bool signalled = false;
  };
  enum class Kind { kMapping, kEvent, kTurn };
  struct Object {
    Kind kind = Kind::kMapping;
    std::string name;
  };

  bool should_fail(const std::string& operation);
  void record(std::string call) noexcept;
  static std::string id(Handle handle);
  EventState* event_of(Handle handle);
  WaitOutcome wait_quietly(Handle event) noexcept;
  std::vector<unsigned char>& block_named(const std::string& name, std::size_t size);

  std::vector<unsigned char> block_;
  std::string block_name_;  // the name block_ has been opened under, once it has
  std::map<std::string, std::vector<unsigned char>> other_blocks_;
  std::map<std::string, EventState> events_;
  std::map<std::string, std::string> notes_;
  std::map<std::uintptr_t, Object> handles_;
  std::vector<std::string> calls_;
  std::map<std::string, int> counts_;
  std::map<std::string, int> failures_;
  std::uintptr_t next_handle_ = 1;
  int mapped_views_ = 0;
};

}  // namespace quorlin::kernel
