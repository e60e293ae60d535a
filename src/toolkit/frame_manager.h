#pragma once

// A frame manager is a toolkit back end: it makes the native window and
// widgets for frames and sheets, and runs the event loop. Each thread has a
// current frame manager; a sheet or frame belongs to the one that was
// current when it was made.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/sheet.h"

namespace quorlin::toolkit {

class EditorView;
class Sheet;
class SimpleFrame;
class MessageStrip;
class StatusLine;
struct FrameOptions;

enum class Cursor { kNormal, kBusy };

enum class NoticeStyle { kInformation, kWarning, kError };

enum class FileQuestion { kOpen, kSave };

enum class Answer { kYes, kNo, kCancel };

// A window's place and size, in pixels; its size when not maximised.
struct WindowShape {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool maximized = false;
  bool operator==(const WindowShape&) const = default;
};

// What a back end is told of a wait aside (FrameManager::wait_aside): who
// must know of a close asked meanwhile, and of Escape.
class Waiting {
 public:
  Waiting(std::function<void()> on_close, std::function<void()> on_escape)
      : on_close_(std::move(on_close)), on_escape_(std::move(on_escape)) {}
  // The user asked the window to close: the first ask is told, and the
  // back end holds the close back; the window closes once the work ends.
  void ask_close();
  bool close_asked() const { return close_asked_; }
  // Escape was typed in the window.
  void escape();

 private:
  std::function<void()> on_close_;
  std::function<void()> on_escape_;
  bool close_asked_ = false;
};

class FrameManager {
 public:
  virtual ~FrameManager() = default;

  // A sheet has just been made under this manager. May throw to refuse it.
  virtual void made(Sheet&) {}
  virtual void initialize(SimpleFrame& frame, const FrameOptions& options) = 0;
  // Builds the frame's window around `layout` (which may be null) and shows it.
  virtual void show(SimpleFrame& frame, Sheet* layout) = 0;
  // Runs the event loop until the frame's window is closed.
  virtual int run(SimpleFrame& frame) = 0;

  // The gadget's text as 8-bit characters; throws TextNotEightBit.
  std::string text(Sheet& gadget);
  // Shows `text` as the gadget's whole plain-text contents.
  void set_text(Sheet& gadget, std::string_view text);

  // Puts the editor's caret at `offset` of its text (the text's end when
  // past it), scrolls it into view and gives the editor the focus.
  void set_caret(Sheet& editor, std::size_t offset);
  // Selects `range` of the editor's text in the same way.
  void select(Sheet& editor, TextRange range);
  // Marks `ranges` of the editor's text in the way of `kind`, in place of
  // the marks of that kind it had; none clears them.
  void set_marks(Sheet& editor, MarkKind kind, const std::vector<TextRange>& ranges);
  // What the editor has selected, or where its caret is (a range of none).
  TextRange selection(Sheet& editor);
  // `range` of the editor's text replaced by `text`, in one step that
  // Ctrl+Z takes back.
  void replace(Sheet& editor, TextRange range, std::string_view text);
  // `text` added at the end of the gadget's text.
  void append(Sheet& gadget, std::string_view text);
  // The editor's text shown `step`s larger or smaller; 0: as at first.
  void zoom(Sheet& editor, int step);
  // Shows or hides the panel as it is set (Panel::shown), the window's
  // other panes taking the room it gives.
  virtual void show_panel(Panel& panel) = 0;
  // Runs `task` on the frame's own thread soon, from any thread; a task
  // posted to a frame whose window has gone is dropped.
  virtual void post(SimpleFrame& frame, std::function<void()> task) = 0;
  // Puts `text` (UTF-8) on the system's clipboard, for any program to paste.
  virtual void set_clipboard(const std::string& text) = 0;
  // The frame's place and size on the screen as the user left them; none
  // while it has no window.
  virtual std::optional<WindowShape> window_shape(SimpleFrame& frame) = 0;

  // Shows the strip's message (set in it) in `style`, or hides the strip
  // when the message is empty.
  virtual void show_message(MessageStrip& strip, NoticeStyle style) = 0;
  // Shows the line's status (set in it).
  virtual void show_status(StatusLine& line) = 0;

  // Runs `work` on a thread of its own and returns once it has ended.
  // Meanwhile the frame's window repaints and answers the system, its menus
  // and buttons take no input, and its code editors keep what is typed in
  // them. When the user closes the window meanwhile, `on_close` is called
  // at once (it must make `work` end soon); the window closes, and so ends
  // the event loop, once `work` has ended. Escape typed in the window
  // meanwhile calls `on_escape`, when there is one (it too must make `work`
  // end soon); the window stays. A frame not shown runs `work` at once.
  // The one waiting policy of every back end, made of the two steps below.
  void wait_aside(SimpleFrame& frame, const std::function<void()>& work,
                  const std::function<void()>& on_close, const std::function<void()>& on_escape);

  // Asks the user for a line of text in a small window of the frame's, its
  // field holding `initial`; nothing when the user cancels.
  virtual std::optional<std::string> ask_text(SimpleFrame& frame, const std::string& title,
                                              const std::string& question,
                                              const std::string& initial) = 0;

  // Asks the user for a file to open, or a name to save as, in a window of
  // the frame's that begins at `suggested` (a file's path, a folder's
  // ending in a separator, or nothing); the path chosen, or nothing when the user cancels. Paths
  // are UTF-8 on Windows, the system's bytes elsewhere.
  virtual std::optional<std::string> ask_file(SimpleFrame& frame, FileQuestion question,
                                              const std::string& suggested) = 0;
  // Asks a question to be answered Yes or No, or Cancel when `with_cancel`;
  // closing the question answers Cancel (No without one).
  virtual Answer ask_yes_no(SimpleFrame& frame, const std::string& title,
                            const std::string& question, bool with_cancel) = 0;
  // Asks whether to save changes before they would be lost, with Save
  // (kYes), Don't Save (kNo) and Cancel; closing the question cancels.
  virtual Answer ask_save(SimpleFrame& frame, const std::string& title,
                          const std::string& question) = 0;

  // Whether the editor's text changed, by the user or by set_text, since it
  // was made or set_modified(editor, false).
  bool modified(Sheet& editor);
  void set_modified(Sheet& editor, bool modified);

  // Shows the frame's menu bar (set in it) in place of the one shown.
  virtual void renew_menus(SimpleFrame& frame) = 0;

  // Closes the frame's window as the user would, which ends its event loop
  // unless the frame refuses (SimpleFrame::may_close).
  virtual void close(SimpleFrame& frame) = 0;

  virtual void set_cursor(SimpleFrame& frame, Cursor cursor) = 0;
  virtual void notify(const std::string& message, const std::string& title, NoticeStyle style) = 0;

 protected:
  // The view of a text gadget whose frame is shown, for this call; null
  // before (its text is then kept in the gadget, and whether it is
  // modified here, for the back end to take when it makes the control).
  virtual std::unique_ptr<EditorView> editor_view(Sheet& gadget) = 0;
  bool unshown_modified(const Sheet& gadget) const;

  // The steps of a wait, each back end's own. With `waiting`, the frame's
  // menus and buttons (and any text gadget but a code editor) take no
  // input, a close asked of its window goes to waiting->ask_close() and is
  // held back, and Escape goes to waiting->escape(); with null, all is as
  // it was, the focus where it was. False when the frame has no window.
  virtual bool set_waiting(SimpleFrame& frame, Waiting* waiting) = 0;
  // Runs `work` on a thread of its own, answering the system meanwhile,
  // and returns once it has ended.
  virtual void run_beside(SimpleFrame& frame, const std::function<void()>& work) = 0;

 private:
  std::map<const Sheet*, bool> unshown_modified_;
};

FrameManager* current_frame_manager();
void set_current_frame_manager(FrameManager* manager);

// Makes `manager` current for its lifetime, then puts back what was current
// before, however the scope is left.
class FrameManagerScope {
 public:
  explicit FrameManagerScope(FrameManager* manager) : previous_(current_frame_manager()) {
    set_current_frame_manager(manager);
  }
  FrameManagerScope(const FrameManagerScope&) = delete;
  FrameManagerScope& operator=(const FrameManagerScope&) = delete;
  ~FrameManagerScope() { set_current_frame_manager(previous_); }

 private:
  FrameManager* previous_;
};

}  // namespace quorlin::toolkit
