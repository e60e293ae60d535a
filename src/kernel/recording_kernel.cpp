/*
 * Keeps the fake's objects in maps keyed by name, with one table that leads from a handle's number
 * to a kind and a name. Two handles opened under one name therefore share one event or block. A
 * recorded call is logged before its handle is checked or its failure decided, so a failed call
 * shows in the log too. Whether an event or a turn still exists is worked out by scanning the open
 * handles, so that table has to be right before anything else is.
 */
#include "kernel/recording_kernel.h"

#include <algorithm>

namespace quorlin::kernel {

RecordingKernel::RecordingKernel(std::size_t block_size) : block_(block_size) {}

void RecordingKernel::fail_on(const std::string& operation, int occurrence) {
  failures_[operation] = occurrence;
}

// Counts run from the fake's creation, not from fail_on, and go up even when no failure is set.
// After fail_on("create_event", 2) the first call gives 1 and passes, the second gives 2 and
// fails, the third passes again. A later fail_on for the same operation replaces the earlier one.
bool RecordingKernel::should_fail(const std::string& operation) {
  const int count = ++counts_[operation];
  const auto found = failures_.find(operation);
  return found != failures_.end() && found->second == count;
}

void RecordingKernel::record(std::string call) noexcept {
  try {
    calls_.push_back(std::move(call));
  } catch (...) {
    // A test that runs out of memory fails on its own.
  }
}

std::string RecordingKernel::id(Handle handle) { return "#" + std::to_string(handle.value); }

// The first name to arrive takes block_, if that has bytes already or `size` gives it some; later
// names get blocks of their own. An existing block keeps its size whatever is asked: with 100
// bytes made beforehand, a first mapping of 40 still gets 100. block_ is resized here only while
// empty, so views of its bytes keep their address.
std::vector<unsigned char>& RecordingKernel::block_named(const std::string& name,
                                                         std::size_t size) {
  if (block_name_.empty() && (!block_.empty() || size != 0) && other_blocks_.count(name) == 0) {
    block_name_ = name;
    if (block_.empty()) {
      block_.resize(size);
    }
  }
  if (name == block_name_) {
    return block_;
  }
  return other_blocks_.try_emplace(name, size).first->second;
}

RecordingKernel::EventState* RecordingKernel::event_of(Handle handle) {
  const auto found = handles_.find(handle.value);
  if (found == handles_.end() || found->second.kind != Kind::kEvent) {
    return nullptr;
  }
  return &events_[found->second.name];
}

Handle RecordingKernel::create_mapping(const std::string& name, std::uint32_t size, bool* existed) {
  record("create_mapping(" + name + ", " + std::to_string(size) + ")");
  if (should_fail("create_mapping")) {
    throw KernelError("could not open the shared memory block \"" + name + "\": test failure");
  }
  // Worked out before block_named, which would make the name known and turn every answer into
  // true.
  const bool made_before = name == block_name_ || other_blocks_.count(name) != 0 ||
                           (block_name_.empty() && !block_.empty());
  if (existed != nullptr) {
    *existed = made_before;
  }
  block_named(name, size);
  const Handle handle{next_handle_++};
  handles_[handle.value] = Object{Kind::kMapping, name};
  return handle;
}

Handle RecordingKernel::take_turn(const std::string& name, std::chrono::milliseconds limit) {
  record("take_turn(" + name + ", " + std::to_string(limit.count()) + "ms)");
  if (should_fail("take_turn")) {
    throw KernelError("could not open the lock \"" + name + "\": test failure");
  }
  // A turn exists only as its open handle, so closing that handle is all it takes to free it.
  const bool held = std::any_of(handles_.begin(), handles_.end(), [&](const auto& entry) {
    return entry.second.kind == Kind::kTurn && entry.second.name == name;
  });
  if (held) {
    return Handle{};
  }
  const Handle handle{next_handle_++};
  handles_[handle.value] = Object{Kind::kTurn, name};
  return handle;
}

bool RecordingKernel::mapping_may_be_held(const std::string& name) noexcept {
  return (!block_.empty() && (block_name_.empty() || block_name_ == name)) ||
         std::any_of(handles_.begin(), handles_.end(), [&](const auto& entry) {
           return entry.second.kind == Kind::kMapping && entry.second.name == name;
         });
}

void RecordingKernel::keep_note(const std::string& name, const std::string& text) {
  record("keep_note(" + name + ")");
  notes_[name] = text;
}

std::optional<std::string> RecordingKernel::take_note(const std::string& name) {
  record("take_note(" + name + ")");
  const auto found = notes_.find(name);
  if (found == notes_.end()) {
    return std::nullopt;
  }
  std::string text = found->second;
  notes_.erase(found);
  return text;
}

View RecordingKernel::map_view(Handle mapping) {
  record("map_view(" + id(mapping) + ")");
  const auto found = handles_.find(mapping.value);
  if (found == handles_.end() || found->second.kind != Kind::kMapping) {
    throw KernelError("could not map the shared memory block: it is not open");
  }
  if (should_fail("map_view")) {
    throw KernelError("could not map the shared memory block: test failure");
  }
  // The size of 0 goes unused, because create_mapping has already made the block.
  std::vector<unsigned char>& block = block_named(found->second.name, 0);
  ++mapped_views_;
  return View{block.data(), block.size()};
}

void RecordingKernel::unmap_view(View view) noexcept {
  record(view.address == block_.data() ? "unmap_view(block)" : "unmap_view(?)");
  --mapped_views_;
}

Handle RecordingKernel::create_event(const std::string& name, EventMode mode) {
  record("create_event(" + name + (mode == EventMode::kAutoReset ? ", auto)" : ", manual)"));
  if (should_fail("create_event")) {
    throw KernelError("could not open the event \"" + name + "\": test failure");
  }
  const bool exists = std::any_of(handles_.begin(), handles_.end(), [&](const auto& entry) {
    return entry.second.kind == Kind::kEvent && entry.second.name == name;
  });
  // An event that is still open keeps its mode and its signal, and `mode` is then ignored.
  if (!exists) {
    events_[name] = EventState{mode == EventMode::kManualReset, false};
  }
  const Handle handle{next_handle_++};
  handles_[handle.value] = Object{Kind::kEvent, name};
  return handle;
}

bool RecordingKernel::reset_event(Handle event) noexcept {
  record("reset_event(" + id(event) + ")");
  EventState* state = event_of(event);
  // A handle that is no open event returns before should_fail, so it doesn't use up an occurrence.
  if (state == nullptr || should_fail("reset_event")) {
    return false;
  }
  state->signalled = false;
  return true;
}

bool RecordingKernel::set_event(Handle event) noexcept {
  record("set_event(" + id(event) + ")");
  EventState* state = event_of(event);
  if (state == nullptr || should_fail("set_event")) {
    return false;
  }
  state->signalled = true;
  return true;
}

bool RecordingKernel::pulse_event(Handle event) noexcept {
  record("pulse_event(" + id(event) + ")");
  EventState* state = event_of(event);
  if (state == nullptr || should_fail("pulse_event")) {
    return false;
  }
  state->signalled = false;  // nobody waits here, so nobody is released
  return true;
}

// Shared by wait and signal_and_wait, so fail_on("wait", 2) counts the waits of both. A signal is
// consumed on an auto-reset event and stays on a manual one. The result of on_wait is returned as
// it is, without looking at the event again.
WaitOutcome RecordingKernel::wait_quietly(Handle event) noexcept {
  EventState* state = event_of(event);
  if (state == nullptr || should_fail("wait")) {
    return WaitOutcome::kFailed;
  }
  if (state->signalled) {
    state->signalled = state->manual;
    return WaitOutcome::kSignalled;
  }
  return on_wait ? on_wait(View{block_.data(), block_.size()}) : WaitOutcome::kTimedOut;
}

WaitOutcome RecordingKernel::wait(Handle event, std::chrono::milliseconds limit) noexcept {
  record("wait(" + id(event) + ", " + std::to_string(limit.count()) + "ms)");
  return wait_quietly(event);
}

bool RecordingKernel::keep_waiter_slot(Handle event) noexcept {
  record("keep_waiter_slot(" + id(event) + ")");
  return event_of(event) != nullptr && !should_fail("keep_waiter_slot");
}

WaitOutcome RecordingKernel::signal_and_wait(Handle to_set, Handle to_wait,
                                             std::chrono::milliseconds limit) noexcept {
  record("signal_and_wait(" + id(to_set) + ", " + id(to_wait) + ", " +
         std::to_string(limit.count()) + "ms)");
  EventState* setting = event_of(to_set);
  // Both handles are checked before anything is set, so a bad `to_wait` leaves `to_set` as it was.
  if (setting == nullptr || event_of(to_wait) == nullptr) {
    return WaitOutcome::kFailed;
  }
  setting->signalled = true;
  return wait_quietly(to_wait);
}

void RecordingKernel::close(Handle object) noexcept {
  record("close(" + id(object) + ")");
  const auto found = handles_.find(object.value);
  if (found == handles_.end()) {
    return;
  }
  // Copied because the erase destroys the entry, while its kind and name are still needed for the
  // scan.
  const Object closed = found->second;
  handles_.erase(found);
  const bool still_held = std::any_of(handles_.begin(), handles_.end(), [&](const auto& entry) {
    return entry.second.kind == closed.kind && entry.second.name == closed.name;
  });
  if (!still_held && closed.kind == Kind::kEvent) {
    events_.erase(closed.name);
  }
}

}  // namespace quorlin::kernel
