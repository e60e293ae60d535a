/*
 * Keeps the calling thread's current frame manager, null until set, without owning it.
 */
#include "toolkit/frame_manager.h"

namespace quorlin::toolkit {
namespace {

thread_local FrameManager* current = nullptr;

}  // namespace

FrameManager* current_frame_manager() { return current; }

void set_current_frame_manager(FrameManager* manager) { current = manager; }

}  // namespace quorlin::toolkit
