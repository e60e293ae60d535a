#pragma once

// A frame: one top-level window, its title, its requested size and its
// layout. A class derived from SimpleFrame supplies its layout by
// overriding frame_layout(); it may also override what the frame is asked
// as the user works in it: its strip, its menus, whether it may close, and
// files dropped on it. Each has a default that does without.

#include <atomic>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/frame_manager.h"
#include "toolkit/menus.h"
#include "toolkit/sheet.h"

namespace quorlin::toolkit {

// The keywords a frame is made with. An empty field was not given.
struct FrameOptions {
  std::optional<std::string> title;
  std::optional<int> width;
  std::optional<int> height;
  // Where the user left the window last: wins over width and height.
  std::optional<WindowShape> shape;
  std::shared_ptr<Sheet> layout;
};

// `first`, with every keyword it lacks taken from `second`: where both give
// a keyword, the first one's value wins.
FrameOptions merge_options(FrameOptions first, const FrameOptions& second);

class SimpleFrame {
 public:
  // Takes the current frame manager and runs initialize() with `options`.
  explicit SimpleFrame(const FrameOptions& options);
  SimpleFrame(const SimpleFrame&) = delete;
  SimpleFrame& operator=(const SimpleFrame&) = delete;
  virtual ~SimpleFrame() = default;

  // The frame's layout, or null for none: by default the one it was given.
  virtual Sheet* frame_layout();
  // Where the frame shows errors that escape its commands, or null for a
  // notice: by default none.
  virtual MessageStrip* message_strip() { return nullptr; }
  // The frame's menus, asked for once, when its window is made: by default
  // none.
  virtual MenuBar frame_menus() { return {}; }
  // What frame_menus() gave; the back ends' items point into it.
  const MenuBar& menu_bar();
  // Asks frame_menus() anew and shows what it gives. The menus before live
  // on with the frame, for a back end that still holds them (a command
  // may renew the menus it was chosen from).
  void renew_menus();

  // Asked when the user closes the window: whether it may close now. By
  // default it may.
  virtual bool may_close() { return true; }
  // Files dropped on the window, by path (as ask_file gives them). By
  // default they are ignored.
  virtual void files_dropped(const std::vector<std::string>& paths) { (void)paths; }

  FrameManager& frame_manager() const { return *manager_; }
  const std::string& title() const { return title_; }

  // The pointer shown over the frame; may be read from any thread.
  Cursor cursor() const { return cursor_.load(std::memory_order_acquire); }
  void set_cursor(Cursor cursor);

 protected:
  // The toolkit's layout field.
  const std::shared_ptr<Sheet>& layout_field() const { return layout_; }
  void set_layout_field(std::shared_ptr<Sheet> layout) { layout_ = std::move(layout); }

 private:
  void initialize(const FrameOptions& options);

  FrameManager* manager_;
  std::string title_;
  std::shared_ptr<Sheet> layout_;
  std::atomic<Cursor> cursor_{Cursor::kNormal};
  std::optional<MenuBar> menu_bar_;
  std::list<MenuBar> retired_menu_bars_;
};

// Builds the frame's window from its layout and shows it.
void show_frame(SimpleFrame& frame);

// Shows the frame and runs its event loop until the window is closed.
int start_frame(SimpleFrame& frame);

}  // namespace quorlin::toolkit
