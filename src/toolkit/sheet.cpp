/*
 * Ties each sheet to the frame manager current at its making, and hands a frame down through
 * nested layouts to the sheets inside them.
 */
#include "toolkit/sheet.h"

#include "toolkit/frame.h"
#include "toolkit/frame_manager.h"

namespace quorlin::toolkit {

Sheet::Sheet() : manager_(current_frame_manager()) {
  if (manager_ == nullptr) {
    throw std::logic_error("a sheet was made while no frame manager is current");
  }
}

// The manager may call the virtual kind(), which needs the most derived class to be in place.
void Sheet::announce() { manager_->made(*this); }

void Sheet::attach(SimpleFrame& frame) {
  frame_ = &frame;
  if (auto* layout = dynamic_cast<Layout*>(this)) {
    for (const auto& child : layout->children()) {
      child->attach(frame);
    }
  }
}

SimpleFrame& sheet_frame(const Sheet& sheet) {
  if (sheet.frame() == nullptr) {
    throw std::logic_error(std::string("the ") + sheet.kind() + " is in no frame");
  }
  return *sheet.frame();
}

}  // namespace quorlin::toolkit
