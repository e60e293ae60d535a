#pragma once

// The operations that a program's commands call on gadgets and frames.

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/frame.h"
#include "toolkit/sheet.h"

namespace quorlin::toolkit {

// The whole text of an editor, as 8-bit characters. Throws TextNotEightBit
// for a character that has no 8-bit code, TypeError for a gadget that holds
// no text.
std::string gadget_value(Sheet& gadget);

// Makes `value` the editor's whole contents, shown as plain text.
void set_gadget_value(std::string_view value, Sheet& gadget);

// The editor's caret to `offset` of its text, shown, with the focus.
void set_caret(Sheet& editor, std::size_t offset);
// Selects `range` of the editor's text, scrolled into view, with the focus.
void select_text(Sheet& editor, TextRange range);

// Marks `ranges` of the editor's text as `kind`, in place of the marks of
// that kind it had.
void mark_text(Sheet& editor, MarkKind kind, const std::vector<TextRange>& ranges);

// Shows `message` in the strip, in `style`; hides the strip when the
// message is empty. Throws TypeError for a gadget that is no strip.
void show_message(Sheet& strip, const std::string& message,
                  NoticeStyle style = NoticeStyle::kInformation);

// Shows `status` in the line. Throws TypeError for a gadget that is no
// status line.
void show_status(Sheet& line, const std::string& status);

// Asks the user for a line of text; nothing when the user cancels.
std::optional<std::string> ask_user(SimpleFrame& frame, const std::string& title,
                                    const std::string& question, const std::string& initial = {});

struct NotifyOptions {
  std::string title;
  NoticeStyle style = NoticeStyle::kInformation;
};

// Shows a notice and returns once the user has dismissed it. The notice
// belongs to the frame that is active, and holds it until it is dismissed.
void notify_user(const std::string& message, const NotifyOptions& options);

// Shows `cursor` over the frame while `body` runs, however it ends, and
// returns what `body` returns.
template <typename Body>
auto do_with_busy_cursor(SimpleFrame& frame, Cursor cursor, Body&& body) {
  class Restore {
   public:
    explicit Restore(SimpleFrame& frame) : frame_(frame), previous_(frame.cursor()) {}
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;
    ~Restore() { frame_.set_cursor(previous_); }

   private:
    SimpleFrame& frame_;
    Cursor previous_;
  };
  const Restore restore(frame);
  frame.set_cursor(cursor);
  return std::forward<Body>(body)();
}

// Runs `work` away from the event loop's thread while the frame stays
// alive but takes no input, and returns what `work` returns, or throws what
// it threw, once it has ended. Closing the frame meanwhile calls
// `on_close`, and the frame closes once `work` has ended; Escape calls
// `on_escape`.
template <typename Work>
auto do_aside(SimpleFrame& frame, const std::function<void()>& on_close,
              const std::function<void()>& on_escape, Work&& work) {
  std::optional<decltype(work())> result;
  std::exception_ptr failure;
  frame.frame_manager().wait_aside(
      frame,
      [&] {
        try {
          result.emplace(work());
        } catch (...) {
          failure = std::current_exception();
        }
      },
      on_close, on_escape);
  if (failure) {
    std::rethrow_exception(failure);
  }
  return std::move(*result);
}

// Shows an error of the frame's in its message strip, or in an error
// notice when it has none.
void tell_frame_error(SimpleFrame& frame, const std::string& message);

// What a back end calls when a button is activated: runs its callback and
// shows an error that escapes it in the frame's message strip, or in an
// error notice when the frame has none, so that the window stays usable.
// The event loop is the one place where errors are caught.
void activate(PushButton& button);

// What a back end calls when a line is entered in a one-line entry, and
// when Up or Down is typed there: runs its callback, an error shown as a
// button's is. walk_line gives the line to show, if any.
void enter_line(LineEntry& entry, const std::string& line);
std::optional<std::string> walk_line(LineEntry& entry, bool back, const std::string& line);

}  // namespace quorlin::toolkit
