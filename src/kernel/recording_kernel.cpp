#include "kernel/recording_kernel.h"

namespace quorlin::kernel {

RecordingKernel::RecordingKernel(std::size_t block_size) : block_(block_size) {}

void RecordingKernel::fail_on(const std::string& operation, int occurrence) {
  failures_[operation] = occurrence;
}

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

Handle RecordingKernel::create_mapping(const std::string& name, std::uint32_t size) {
  record("create_mapping(" + name + ", " + std::to_string(size) + ")");
  if (should_fail("create_mapping")) {
    throw KernelError("could not open the shared memory block \"" + name + "\": test failure");
  }
  ++open_handles_;
  return Handle{next_handle_++};
}

View RecordingKernel::map_view(Handle mapping) {
  record("map_view(" + id(mapping) + ")");
  if (should_fail("map_view")) {
    throw KernelError("could not map the shared memory block: test failure");
  }
  ++mapped_views_;
  return View{block_.data(), block_.size()};
}

void RecordingKernel::unmap_view(View view) noexcept {
  record(view.address == block_.data() ? "unmap_view(block)" : "unmap_view(?)");
  --mapped_views_;
}

EventOpening RecordingKernel::create_event(const std::string& name, EventMode mode) {
  record("create_event(" + name + (mode == EventMode::kAutoReset ? ", auto)" : ", manual)"));
  if (should_fail("create_event")) {
    return EventOpening{Handle{}, "could not open the event \"" + name + "\": test failure"};
  }
  ++open_handles_;
  return EventOpening{Handle{next_handle_++}, {}};
}

bool RecordingKernel::reset_event(Handle event) noexcept {
  record("reset_event(" + id(event) + ")");
  return event && !should_fail("reset_event");
}

bool RecordingKernel::set_event(Handle event) noexcept {
  record("set_event(" + id(event) + ")");
  return event && !should_fail("set_event");
}

bool RecordingKernel::pulse_event(Handle event) noexcept {
  record("pulse_event(" + id(event) + ")");
  return event && !should_fail("pulse_event");
}

WaitOutcome RecordingKernel::wait(Handle event, std::chrono::milliseconds limit) noexcept {
  record("wait(" + id(event) + ", " + std::to_string(limit.count()) + "ms)");
  if (!event || should_fail("wait")) {
    return WaitOutcome::kFailed;
  }
  return on_wait ? on_wait(View{block_.data(), block_.size()}) : WaitOutcome::kTimedOut;
}

void RecordingKernel::close(Handle object) noexcept {
  record("close(" + id(object) + ")");
  if (object) {
    --open_handles_;
  }
}

}  // namespace quorlin::kernel
