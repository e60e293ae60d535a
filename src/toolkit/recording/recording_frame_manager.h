#pragma once

// A back end for tests: no windows; it logs what is made and asked for in
// order, keeps gadget text in the gadgets, and can refuse to make a sheet.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/sheet.h"

#include "toolkit/frame.h"
#include "toolkit/frame_manager.h"

namespace quorlin::toolkit {

class RecordingFrameManager final : public FrameManager {
 public:
  // The next sheet of this kind ("push-button", ...) fails to be made.
  void refuse(const std::string& kind) { refused_ = kind; }

  const std::vector<std::string>& log() const { return log_; }
  // The spans that the editor's colourer gives its text, line by line as a
  // back end colours it, at their offsets in the whole text.
  static std::vector<StyledSpan> spans_of(TextEditor& editor);
  void clear_log() { log_.clear(); }
  // The user's answer to the next question asked; nothing cancels it.
  void answer_next(std::optional<std::string> answer) { answers_.push_back(std::move(answer)); }
  // The user's answer to the next yes-or-no question; Cancel when none is
  // given.
  void answer_yes_no_next(Answer answer) { yes_no_.push_back(answer); }
  // What the user has selected in the editor, or where its caret is.
  void set_selection(Sheet& editor, TextRange range);
  // What set_clipboard put there last.
  const std::string& clipboard() const { return clipboard_; }
  // The window's shape as the user leaves it.
  void set_window_shape(WindowShape shape) { shape_ = shape; }
  // Escape is typed at the start of every wait from now on.
  void escape_while_waiting() { escape_while_waiting_ = true; }

  // What the user does to a frame's menus: the item labelled `item` (its
  // `&` marks left out) of the menu `menu`, or the item of a keystroke.
  // Each throws std::invalid_argument for an item that is not there;
  // press returns false for a keystroke that chooses nothing.
  static void choose_item(SimpleFrame& frame, const std::string& menu, const std::string& item);
  static bool press(SimpleFrame& frame, const Keystroke& keystroke);
  // Whether a check item is checked now, as its menu would show it.
  static bool checked(SimpleFrame& frame, const std::string& menu, const std::string& item);

  void made(Sheet& sheet) override;
  void initialize(SimpleFrame& frame, const FrameOptions& options) override;
  void show(SimpleFrame& frame, Sheet* layout) override;
  int run(SimpleFrame& frame) override;
  void show_message(MessageStrip& strip, NoticeStyle style) override;
  void show_status(StatusLine& line) override;
  std::optional<std::string> ask_text(SimpleFrame& frame, const std::string& title,
                                      const std::string& question,
                                      const std::string& initial) override;
  // The next answer given to answer_next, as a path.
  std::optional<std::string> ask_file(SimpleFrame& frame, FileQuestion question,
                                      const std::string& suggested) override;
  Answer ask_yes_no(SimpleFrame& frame, const std::string& title, const std::string& question,
                    bool with_cancel) override;
  // The next answer given to answer_yes_no_next; Cancel when none is.
  Answer ask_save(SimpleFrame& frame, const std::string& title,
                  const std::string& question) override;
  void show_panel(Panel& panel) override;
  // Runs `task` at once.
  void post(SimpleFrame& frame, std::function<void()> task) override;
  std::optional<WindowShape> window_shape(SimpleFrame& frame) override;
  void set_clipboard(const std::string& text) override;
  void renew_menus(SimpleFrame& frame) override;
  // Closes unless the frame refuses: "close", or "close refused".
  void close(SimpleFrame& frame) override;
  void set_cursor(SimpleFrame& frame, Cursor cursor) override;
  void notify(const std::string& message, const std::string& title, NoticeStyle style) override;

 protected:
  std::unique_ptr<EditorView> editor_view(Sheet& gadget) override;
  bool set_waiting(SimpleFrame& frame, Waiting* waiting) override;
  // Runs `work` at once on the calling thread.
  void run_beside(SimpleFrame& frame, const std::function<void()>& work) override;

 private:
  std::vector<std::string> log_;
  std::string refused_;
  bool escape_while_waiting_ = false;
  Waiting* waiting_ = nullptr;
  std::vector<std::optional<std::string>> answers_;
  std::vector<Answer> yes_no_;
  std::map<const Sheet*, bool> modified_;
  std::map<const Sheet*, TextRange> selections_;
  std::optional<WindowShape> shape_;
  std::string clipboard_;
  void log_menus(SimpleFrame& frame);
  std::optional<std::string> next_answer();
};

}  // namespace quorlin::toolkit
