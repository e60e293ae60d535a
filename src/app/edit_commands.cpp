#include "app/edit_commands.h"

#include <charconv>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/file_store.h"
#include "app/quorlin_frame.h"
#include "app/text_places.h"
#include "base/line_ends.h"
#include "base/thousands.h"
#include "toolkit/commands.h"

namespace quorlin::app {
namespace {

using toolkit::NoticeStyle;

void tell(QuorlinFrame& window, const std::string& message,
          NoticeStyle style = NoticeStyle::kInformation) {
  toolkit::show_message(window.message_pane(), message, style);
}

// Selected from its end to its start, so that the caret stands at the
// word found, as Find Next goes on from after it.
void show_found(QuorlinFrame& window, toolkit::TextRange found) {
  toolkit::select_text(window.input_pane(), {found.end, found.begin});
}

void find_from_caret(QuorlinFrame& window, bool forward) {
  const std::string text = toolkit::gadget_value(window.input_pane());
  const toolkit::TextRange selected = window.frame_manager().selection(window.input_pane());
  const std::string& what = window.found_text();
  // Forward from after what is selected (a place found last), back from
  // before it.
  const std::optional<toolkit::TextRange> found =
      find_text(text, what, forward ? selected.end : selected.begin, forward);
  if (!found) {
    tell(window, "\"" + what + "\" is not in the text");
    return;
  }
  tell(window, "");
  show_found(window, *found);
}

}  // namespace

void find(QuorlinFrame& window) {
  const std::optional<std::string> what = toolkit::ask_user(
      window, "Find", "Find what (capitals or not, as CAOS reads words):", window.found_text());
  if (!what || what->empty()) {
    return;
  }
  window.found_text() = *what;
  find_from_caret(window, true);
}

void find_next(QuorlinFrame& window, bool forward) {
  if (window.found_text().empty()) {
    find(window);
    return;
  }
  find_from_caret(window, forward);
}

void replace(QuorlinFrame& window) {
  const std::optional<std::string> what =
      toolkit::ask_user(window, "Replace", "Find what (capitals or not):", window.found_text());
  if (!what || what->empty()) {
    return;
  }
  const std::optional<std::string> with =
      toolkit::ask_user(window, "Replace", "Replace every \"" + *what + "\" with:", std::string());
  if (!with) {
    return;
  }
  window.found_text() = *what;
  const std::string text = toolkit::gadget_value(window.input_pane());
  const Replaced done = replace_all(text, *what, *with);
  if (done.count == 0) {
    tell(window, "\"" + *what + "\" is not in the text; nothing was replaced");
    return;
  }
  // Only the stretch from the first place to the last changes, in one step.
  const std::size_t tail = text.size() - done.changed.end;
  window.frame_manager().replace(
      window.input_pane(), done.changed,
      std::string_view(done.text).substr(done.changed.begin,
                                         done.text.size() - tail - done.changed.begin));
  tell(window, "replaced " + base::with_thousands(done.count) +
                   (done.count == 1 ? " place" : " places") + " of \"" + *what +
                   "\"; Ctrl+Z takes it back");
}

void go_to_line(QuorlinFrame& window) {
  const std::string text = toolkit::gadget_value(window.input_pane());
  const std::size_t lines = line_count(text);
  const std::size_t now =
      line_number_at(text, window.frame_manager().selection(window.input_pane()).begin);
  const std::optional<std::string> asked = toolkit::ask_user(
      window, "Go to Line",
      "Line number (1 to " + base::with_thousands(lines) + "):", std::to_string(now));
  if (!asked) {
    return;
  }
  std::size_t number = 0;
  const auto [end, error] = std::from_chars(asked->data(), asked->data() + asked->size(), number);
  if (error != std::errc() || end != asked->data() + asked->size()) {
    throw std::runtime_error("\"" + *asked +
                             "\" is not a line number; give a whole number from 1 to " +
                             base::with_thousands(lines));
  }
  const std::optional<std::size_t> start = line_start(text, number);
  if (!start) {
    throw std::runtime_error("there is no line " + *asked + "; the text has " +
                             base::with_thousands(lines) + (lines == 1 ? " line" : " lines"));
  }
  toolkit::set_caret(window.input_pane(), *start);
}

void toggle_comment(QuorlinFrame& window) {
  const std::string text = toolkit::gadget_value(window.input_pane());
  const Commented done =
      app::toggle_comment(text, window.frame_manager().selection(window.input_pane()));
  window.frame_manager().replace(window.input_pane(), done.lines, done.text);
  toolkit::select_text(window.input_pane(),
                       {done.lines.begin, done.lines.begin + done.text.size()});
}

void copy_log(QuorlinFrame& window) {
  window.frame_manager().set_clipboard(window.session_log().text());
  tell(window, "the log's " + base::with_thousands(window.session_log().count()) +
                   (window.session_log().count() == 1 ? " exchange is" : " exchanges are") +
                   " on the clipboard");
}

void clear_log(QuorlinFrame& window) {
  window.session_log().clear();
  toolkit::set_gadget_value("", window.log_pane());
}

void save_log(QuorlinFrame& window) {
  const std::optional<std::string> path =
      window.frame_manager().ask_file(window, toolkit::FileQuestion::kSave, "quorlin-log.txt");
  if (!path) {
    return;
  }
  std::string bytes = window.session_log().text();
#ifdef _WIN32
  bytes = base::with_crlf(bytes);
#endif
  try {
    replace_file(*path, bytes, FileAccess::kAsItWas);
  } catch (const FileError& error) {
    throw std::runtime_error("could not save the log as " + *path + ": " + error.what() +
                             "; the log is kept in the window");
  }
  tell(window, "saved the log as " + *path);
}

toolkit::Menu edit_menu() {
  using toolkit::command_item;
  using toolkit::Key;
  using toolkit::SimpleFrame;
  const auto window = [](SimpleFrame& frame) -> QuorlinFrame& {
    return dynamic_cast<QuorlinFrame&>(frame);
  };
  return {"&Edit",
          {command_item("&Find...", toolkit::ctrl('F'),
                        [window](SimpleFrame& frame) { find(window(frame)); }),
           command_item("Find &Next", toolkit::plain(Key::kF3),
                        [window](SimpleFrame& frame) { find_next(window(frame), true); }),
           command_item("Find &Previous", toolkit::shift(Key::kF3),
                        [window](SimpleFrame& frame) { find_next(window(frame), false); }),
           command_item("&Replace...", toolkit::ctrl('H'),
                        [window](SimpleFrame& frame) { replace(window(frame)); }),
           command_item("&Go to Line...", toolkit::ctrl('G'),
                        [window](SimpleFrame& frame) { go_to_line(window(frame)); }),
           toolkit::separator(),
           command_item("Toggle &Comment", toolkit::ctrl(Key::kSlash),
                        [window](SimpleFrame& frame) { toggle_comment(window(frame)); })}};
}

toolkit::Menu view_menu() {
  using toolkit::command_item;
  using toolkit::Key;
  using toolkit::SimpleFrame;
  const auto window = [](SimpleFrame& frame) -> QuorlinFrame& {
    return dynamic_cast<QuorlinFrame&>(frame);
  };
  toolkit::MenuItem console = toolkit::check_item(
      "&Console and Log",
      [window](SimpleFrame& frame) {
        QuorlinFrame& shown = window(frame);
        shown.show_console(!shown.console_shown());
      },
      [window](SimpleFrame& frame) { return window(frame).console_shown(); });
  console.keystroke = toolkit::ctrl_shift('L');
  return {
      "&View",
      {console,
       command_item("C&opy Log", {}, [window](SimpleFrame& frame) { copy_log(window(frame)); }),
       command_item("C&lear Log", {}, [window](SimpleFrame& frame) { clear_log(window(frame)); }),
       command_item("&Save Log As...", {},
                    [window](SimpleFrame& frame) { save_log(window(frame)); }),
       toolkit::separator(),
       command_item("Zoom &In", toolkit::ctrl(Key::kPlus),
                    [window](SimpleFrame& frame) {
                      frame.frame_manager().zoom(window(frame).input_pane(), 1);
                    }),
       command_item("Zoom &Out", toolkit::ctrl(Key::kMinus),
                    [window](SimpleFrame& frame) {
                      frame.frame_manager().zoom(window(frame).input_pane(), -1);
                    }),
       command_item("&Actual Size", toolkit::ctrl(Key::kZero), [window](SimpleFrame& frame) {
         frame.frame_manager().zoom(window(frame).input_pane(), 0);
       })}};
}

}  // namespace quorlin::app
