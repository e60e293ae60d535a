#include "toolkit/commands.h"

#include <exception>

#include "toolkit/frame_manager.h"

namespace quorlin::toolkit {
namespace {

TextGadget& text_gadget(Sheet& gadget) {
  auto* text = dynamic_cast<TextGadget*>(&gadget);
  if (text == nullptr) {
    throw TypeError(std::string("a ") + gadget.kind() + " holds no text");
  }
  return *text;
}

}  // namespace

std::string gadget_value(Sheet& gadget) { return gadget.frame_manager().text(text_gadget(gadget)); }

void set_gadget_value(std::string_view value, Sheet& gadget) {
  gadget.frame_manager().set_text(text_gadget(gadget), value);
}

void set_caret(Sheet& editor, std::size_t offset) {
  editor.frame_manager().set_caret(text_gadget(editor), offset);
}

void select_text(Sheet& editor, TextRange range) {
  editor.frame_manager().select(text_gadget(editor), range);
}

void mark_text(Sheet& editor, MarkKind kind, const std::vector<TextRange>& ranges) {
  editor.frame_manager().set_marks(text_gadget(editor), kind, ranges);
}

void show_message(Sheet& strip, const std::string& message, NoticeStyle style) {
  auto* shown = dynamic_cast<MessageStrip*>(&strip);
  if (shown == nullptr) {
    throw TypeError(std::string("a ") + strip.kind() + " shows no messages");
  }
  // Set before the manager is called, which gets only the strip and the style, not the text.
  shown->set_message(message);
  strip.frame_manager().show_message(*shown, style);
}

void show_status(Sheet& line, const std::string& status) {
  auto* shown = dynamic_cast<StatusLine*>(&line);
  if (shown == nullptr) {
    throw TypeError(std::string("a ") + line.kind() + " shows no status");
  }
  shown->set_status(status);
  line.frame_manager().show_status(*shown);
}

std::optional<std::string> ask_user(SimpleFrame& frame, const std::string& title,
                                    const std::string& question, const std::string& initial) {
  return frame.frame_manager().ask_text(frame, title, question, initial);
}

void notify_user(const std::string& message, const NotifyOptions& options) {
  // With no sheet to ask, the manager has to be the current one, and there may be none.
  FrameManager* manager = current_frame_manager();
  if (manager == nullptr) {
    throw std::logic_error("a notice was asked for while no frame manager is current");
  }
  manager->notify(message, options.title, options.style);
}

void tell_frame_error(SimpleFrame& frame, const std::string& message) {
  if (MessageStrip* strip = frame.message_strip()) {
    show_message(*strip, message, NoticeStyle::kError);
  } else {
    frame.frame_manager().notify(message, frame.title(), NoticeStyle::kError);
  }
}

namespace {

void tell_error(Sheet& button, const std::string& message) {
  if (SimpleFrame* frame = button.frame()) {
    tell_frame_error(*frame, message);
  } else {
    button.frame_manager().notify(message, std::string(), NoticeStyle::kError);
  }
}

}  // namespace

void activate(PushButton& button) {
  try {
    // A button with no callback does nothing, and no error is shown.
    if (button.activate_callback()) {
      button.activate_callback()(button);
    }
  } catch (const std::exception& error) {
    tell_error(button, error.what());
  } catch (...) {
    // What was thrown here does not derive from std::exception, an int for example, so there is no
    // what() to show.
    tell_error(button, "an unexpected error ended the command");
  }
}

void enter_line(LineEntry& entry, const std::string& line) {
  try {
    if (entry.options().entered) {
      entry.options().entered(entry, line);
    }
  } catch (const std::exception& error) {
    tell_error(entry, error.what());
  } catch (...) {
    tell_error(entry, "an unexpected error ended the command");
  }
}

std::optional<std::string> walk_line(LineEntry& entry, bool back, const std::string& line) {
  try {
    if (entry.options().walked) {
      return entry.options().walked(entry, back, line);
    }
  } catch (const std::exception& error) {
    tell_error(entry, error.what());
  }
  return std::nullopt;
}

}  // namespace quorlin::toolkit
