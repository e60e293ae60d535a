#include "toolkit/frame_manager.h"

namespace quorlin::toolkit {
namespace {

thread_local FrameManager* current = nullptr;

}  // namespace

void Waiting::ask_close() {
  if (!close_asked_) {
    close_asked_ = true;
    if (on_close_) {
      on_close_();
    }
  }
}

void Waiting::escape() {
  if (on_escape_) {
    on_escape_();
  }
}

void FrameManager::wait_aside(SimpleFrame& frame, const std::function<void()>& work,
                              const std::function<void()>& on_close,
                              const std::function<void()>& on_escape) {
  Waiting waiting(on_close, on_escape);
  if (!set_waiting(frame, &waiting)) {
    work();
    return;
  }
  try {
    run_beside(frame, work);
  } catch (...) {
    set_waiting(frame, nullptr);
    throw;
  }
  set_waiting(frame, nullptr);
  // Asked again, now that the frame can answer.
  if (waiting.close_asked()) {
    close(frame);
  }
}

FrameManager* current_frame_manager() { return current; }

void set_current_frame_manager(FrameManager* manager) { current = manager; }

}  // namespace quorlin::toolkit
