#include "toolkit/frame.h"

#include <stdexcept>

namespace quorlin::toolkit {
namespace {

// Works for both optionals and shared pointers. An optional that holds 0 or an empty string counts
// as given.
template <typename T>
void take_missing(T& field, const T& fallback) {
  if (!field) {
    field = fallback;
  }
}

}  // namespace

FrameOptions merge_options(FrameOptions first, const FrameOptions& second) {
  take_missing(first.title, second.title);
  take_missing(first.width, second.width);
  take_missing(first.height, second.height);
  take_missing(first.shape, second.shape);
  take_missing(first.layout, second.layout);
  return first;
}

SimpleFrame::SimpleFrame(const FrameOptions& options)
    : manager_(current_frame_manager()),
      title_(options.title.value_or("")),
      layout_(options.layout) {
  if (manager_ == nullptr) {
    throw std::logic_error("a frame was made while no frame manager is current");
  }
  initialize(options);
}

void SimpleFrame::initialize(const FrameOptions& options) { manager_->initialize(*this, options); }

Sheet* SimpleFrame::frame_layout() { return layout_.get(); }

const MenuBar& SimpleFrame::menu_bar() {
  if (!menu_bar_) {
    menu_bar_ = frame_menus();
  }
  return *menu_bar_;
}

void SimpleFrame::renew_menus() {
  if (menu_bar_) {
    // Adding to a list does not move the bars already in it.
    retired_menu_bars_.push_back(std::move(*menu_bar_));
  }
  menu_bar_ = frame_menus();
  manager_->renew_menus(*this);
}

void SimpleFrame::set_cursor(Cursor cursor) {
  manager_->set_cursor(*this, cursor);
  // Stored after the manager's call, with release order: a thread that reads the new cursor also
  // sees what that call did.
  cursor_.store(cursor, std::memory_order_release);
}

void show_frame(SimpleFrame& frame) {
  Sheet* layout = frame.frame_layout();
  if (layout != nullptr) {
    layout->attach(frame);
  }
  frame.frame_manager().show(frame, layout);
}

int start_frame(SimpleFrame& frame) {
  show_frame(frame);
  return frame.frame_manager().run(frame);
}

}  // namespace quorlin::toolkit
