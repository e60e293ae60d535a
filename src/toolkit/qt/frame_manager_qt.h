#pragma once

// The Qt 6 Widgets back end: plain-text editors for both kinds of text
// editor (the reply is only ever plain text), coloured by a syntax
// highlighter where the editor has a colourer, marks as extra selections,
// a label each for the message strip and the status line, push buttons, a
// menu bar whose actions carry the items' keystrokes, and box layouts. The
// first text editor has the keyboard focus when a frame is shown, and
// Escape hides its strips. Needs a QApplication.

#include <QPointer>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "toolkit/frame.h"
#include "toolkit/frame_manager.h"
#include "toolkit/qt/code_editor_qt.h"

class QWidget;
class QPlainTextEdit;

namespace quorlin::toolkit {

class QtFrameManager final : public FrameManager {
 public:
  QtFrameManager();
  ~QtFrameManager() override;

  void initialize(SimpleFrame& frame, const FrameOptions& options) override;
  void show(SimpleFrame& frame, Sheet* layout) override;
  int run(SimpleFrame& frame) override;
  void show_message(MessageStrip& strip, NoticeStyle style) override;
  void show_status(StatusLine& line) override;
  std::optional<std::string> ask_text(SimpleFrame& frame, const std::string& title,
                                      const std::string& question,
                                      const std::string& initial) override;
  std::optional<std::string> ask_file(SimpleFrame& frame, FileQuestion question,
                                      const std::string& suggested) override;
  Answer ask_yes_no(SimpleFrame& frame, const std::string& title, const std::string& question,
                    bool with_cancel) override;
  Answer ask_save(SimpleFrame& frame, const std::string& title,
                  const std::string& question) override;
  void show_panel(Panel& panel) override;
  void post(SimpleFrame& frame, std::function<void()> task) override;
  std::optional<WindowShape> window_shape(SimpleFrame& frame) override;
  void set_clipboard(const std::string& text) override;
  void renew_menus(SimpleFrame& frame) override;
  void close(SimpleFrame& frame) override;
  void set_cursor(SimpleFrame& frame, Cursor cursor) override;
  void notify(const std::string& message, const std::string& title, NoticeStyle style) override;

  // The native window of a shown frame, for tests; null before it is shown.
  QWidget* window_of(const SimpleFrame& frame) const;

 protected:
  std::unique_ptr<EditorView> editor_view(Sheet& gadget) override;
  bool set_waiting(SimpleFrame& frame, Waiting* waiting) override;
  void run_beside(SimpleFrame& frame, const std::function<void()>& work) override;

 private:
  struct Held;  // what a waiting window holds back
  QWidget* make_widget(Sheet& sheet);
  QWidget* make_editor(TextGadget& text);

  struct Size {
    int width = 0;
    int height = 0;
  };
  std::map<const SimpleFrame*, Size> sizes_;
  std::map<const SimpleFrame*, WindowShape> shapes_;
  std::map<const SimpleFrame*, std::unique_ptr<QWidget>> windows_;
  std::map<const Sheet*, QWidget*> widgets_;
  std::map<const Sheet*, EditorMarks> marks_;
  std::vector<MessageStrip*> strips_;
  QWidget* first_editor_ = nullptr;
  std::vector<QPlainTextEdit*> editors_;  // the text editors of the frame being shown
  // Each window's text editors, which take input while it waits.
  std::map<const QWidget*, std::vector<QPointer<QPlainTextEdit>>> editors_of_;
  int busy_ = 0;
  std::map<const QWidget*, std::unique_ptr<Held>> waits_;  // each waiting window's
};

}  // namespace quorlin::toolkit
