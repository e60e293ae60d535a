#pragma once

// The Qt 6 Widgets back end: plain-text editors for both kinds of text
// editor (the reply is only ever plain text), push buttons, and box layouts.
// The first text editor has the keyboard focus when a frame is shown, and
// Ctrl+Enter activates the frame's first push button. Needs a QApplication.

#include <map>
#include <memory>

#include "toolkit/frame.h"
#include "toolkit/frame_manager.h"

class QWidget;

namespace quorlin::toolkit {

class QtFrameManager final : public FrameManager {
 public:
  QtFrameManager();
  ~QtFrameManager() override;

  void made(Sheet& sheet) override;
  void initialize(SimpleFrame& frame, const FrameOptions& options) override;
  void show(SimpleFrame& frame, Sheet* layout) override;
  int run(SimpleFrame& frame) override;
  std::string text(Sheet& gadget) override;
  void set_text(Sheet& gadget, std::string_view text) override;
  void wait_aside(SimpleFrame& frame, const std::function<void()>& work,
                  const std::function<void()>& on_close) override;
  void set_cursor(SimpleFrame& frame, Cursor cursor) override;
  void notify(const std::string& message, const std::string& title, NoticeStyle style) override;

  // The native window of a shown frame, for tests; null before it is shown.
  QWidget* window_of(const SimpleFrame& frame) const;

 private:
  QWidget* make_widget(Sheet& sheet);

  struct Size {
    int width = 0;
    int height = 0;
  };
  std::map<const SimpleFrame*, Size> sizes_;
  std::map<const SimpleFrame*, std::unique_ptr<QWidget>> windows_;
  std::map<const Sheet*, QWidget*> widgets_;
  PushButton* first_button_ = nullptr;
  QWidget* first_editor_ = nullptr;
  int busy_ = 0;
};

}  // namespace quorlin::toolkit
