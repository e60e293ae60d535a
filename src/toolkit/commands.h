#pragma once

// The operations that a program's commands call on gadgets and frames.

#include <string>
#include <string_view>
#include <utility>

#include "toolkit/frame.h"
#include "toolkit/sheet.h"

namespace quorlin::toolkit {

// The whole text of an editor, as 8-bit characters. Throws TextNotEightBit
// for a character that has no 8-bit code, TypeError for a gadget that holds
// no text.
std::string gadget_value(Sheet& gadget);

// Makes `value` the editor's whole contents, shown as plain text.
void set_gadget_value(std::string_view value, Sheet& gadget);

struct NotifyOptions {
  std::string title;
  NoticeStyle style = NoticeStyle::kInformation;
};

// Shows a notice and returns once the user has dismissed it.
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

// What a back end calls when a button is activated: runs its callback and
// shows an error that escapes it in an error notice, so that the window
// stays usable. The event loop is the one place where errors are caught.
void activate(PushButton& button);

}  // namespace quorlin::toolkit
