#include "toolkit/menus.h"

#include <exception>

#include "toolkit/commands.h"
#include "toolkit/frame.h"

namespace quorlin::toolkit {

std::string keystroke_text(const Keystroke& keystroke) {
  std::string name;
  switch (keystroke.key) {
    case Key::kNone:
      return {};
    case Key::kEnter:
      name = "Enter";
      break;
    case Key::kEscape:
      name = "Esc";
      break;
    case Key::kUp:
      name = "Up";
      break;
    case Key::kDown:
      name = "Down";
      break;
    case Key::kLetter:
      name = std::string(1, keystroke.letter);
      break;
    case Key::kF3:
      name = "F3";
      break;
    case Key::kPlus:
      name = "Plus";
      break;
    case Key::kMinus:
      name = "Minus";
      break;
    case Key::kZero:
      name = "0";
      break;
    case Key::kSlash:
      name = "/";
      break;
  }
  return std::string(keystroke.control ? "Ctrl+" : "") + (keystroke.shift ? "Shift+" : "") + name;
}

std::string label_text(const std::string& text) {
  std::string label;
  for (const char c : text) {
    label += c == '&' ? std::string("&&") : std::string(1, c);
  }
  return label;
}

MenuItem command_item(std::string label, Keystroke keystroke,
                      std::function<void(SimpleFrame&)> command) {
  MenuItem item;
  item.label = std::move(label);
  item.keystroke = keystroke;
  item.command = std::move(command);
  return item;
}

MenuItem check_item(std::string label, std::function<void(SimpleFrame&)> command,
                    std::function<bool(SimpleFrame&)> checked) {
  // Check items get the empty keystroke, so item_for cannot find them.
  MenuItem item = command_item(std::move(label), {}, std::move(command));
  item.checked = std::move(checked);
  return item;
}

MenuItem radio_item(std::string label, std::function<void(SimpleFrame&)> command,
                    std::function<bool(SimpleFrame&)> checked) {
  MenuItem item = check_item(std::move(label), std::move(command), std::move(checked));
  item.radio = true;
  return item;
}

MenuItem separator() { return MenuItem{}; }

// Catches everything, so no exception from a command reaches the back end's event handling. An
// item without a command does nothing.
void choose(SimpleFrame& frame, const MenuItem& item) {
  try {
    // A copy, which lives on when the command renews the menus.
    if (const std::function<void(SimpleFrame&)> command = item.command) {
      command(frame);
    }
  } catch (const std::exception& error) {
    tell_frame_error(frame, error.what());
  } catch (...) {
    tell_frame_error(frame, "an unexpected error ended the command");
  }
}

const MenuItem* item_for(const MenuBar& bar, const Keystroke& keystroke) {
  // Items without a keystroke hold kNone too and would otherwise match.
  if (keystroke.key == Key::kNone) {
    return nullptr;
  }
  for (const Menu& menu : bar) {
    for (const MenuItem& item : menu.items) {
      // With duplicate keystrokes the first in bar order wins. The pointer refers into the bar and
      // is good only until its menus change.
      if (!item.label.empty() && item.keystroke == keystroke) {
        return &item;
      }
    }
  }
  return nullptr;
}

std::string plain_label(const std::string& label) {
  std::string plain;
  for (std::size_t i = 0; i < label.size(); ++i) {
    // Skips the mark and keeps what follows it: "&Open" gives "Open", "A && B" gives "A & B", and
    // a lone "&" at the end stays.
    if (label[i] == '&' && i + 1 < label.size()) {
      ++i;
    }
    plain += label[i];
  }
  return plain;
}

}  // namespace quorlin::toolkit
