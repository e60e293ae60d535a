#include "app/commands.h"

#include "app/quorlin_frame.h"
#include "link/exchange.h"
#include "toolkit/commands.h"

namespace quorlin::app {
namespace {

QuorlinFrame& window_of(toolkit::Sheet& gadget) {
  auto* window = dynamic_cast<QuorlinFrame*>(&toolkit::sheet_frame(gadget));
  if (window == nullptr) {
    throw toolkit::TypeError("the button is not in Quorlin's main window");
  }
  return *window;
}

}  // namespace

std::string on_inject(toolkit::Sheet& gadget) {
  const auto body = [&gadget] {
    const std::string command = toolkit::gadget_value(window_of(gadget).input_pane());
    std::string reply = link::execute_caos(command);
    toolkit::set_gadget_value(reply, window_of(gadget).result_pane());
    return reply;
  };
  return toolkit::do_with_busy_cursor(toolkit::sheet_frame(gadget), toolkit::Cursor::kBusy, body);
}

void on_about(toolkit::Sheet&) { toolkit::notify_user(kAboutText, {.title = kAboutTitle}); }

}  // namespace quorlin::app
