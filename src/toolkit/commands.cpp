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

void notify_user(const std::string& message, const NotifyOptions& options) {
  FrameManager* manager = current_frame_manager();
  if (manager == nullptr) {
    throw std::logic_error("a notice was asked for while no frame manager is current");
  }
  manager->notify(message, options.title, options.style);
}

void activate(PushButton& button) {
  const std::string title = button.frame() != nullptr ? button.frame()->title() : std::string();
  try {
    if (button.activate_callback()) {
      button.activate_callback()(button);
    }
  } catch (const std::exception& error) {
    button.frame_manager().notify(error.what(), title, NoticeStyle::kError);
  } catch (...) {
    button.frame_manager().notify("an unexpected error ended the command", title,
                                  NoticeStyle::kError);
  }
}

}  // namespace quorlin::toolkit
