#pragma once

// A frame's menu bar, described once as a table that every back end turns
// into its native menus and keyboard shortcuts.

#include <functional>
#include <string>
#include <vector>

namespace quorlin::toolkit {

class SimpleFrame;

// kPlus, kMinus and kZero are both keys of each: the main one and the
// keypad's; kSlash is the key of `/`.
enum class Key { kNone, kEnter, kEscape, kUp, kDown, kLetter, kF3, kPlus, kMinus, kZero, kSlash };

// A key with its modifiers; kLetter's `letter` is upper case, 'A' to 'Z'.
struct Keystroke {
  Key key = Key::kNone;
  char letter = 0;
  bool control = false;
  bool shift = false;
  bool operator==(const Keystroke&) const = default;
};

inline Keystroke ctrl(char letter) { return Keystroke{Key::kLetter, letter, true, false}; }
inline Keystroke ctrl(Key key) { return Keystroke{key, 0, true, false}; }
inline Keystroke ctrl_shift(Key key) { return Keystroke{key, 0, true, true}; }
inline Keystroke ctrl_shift(char letter) { return Keystroke{Key::kLetter, letter, true, true}; }
inline Keystroke plain(Key key) { return Keystroke{key, 0, false, false}; }
inline Keystroke shift(Key key) { return Keystroke{key, 0, false, true}; }

// As menus show it: "Ctrl+Shift+Enter", "Ctrl+O"; empty for none.
std::string keystroke_text(const Keystroke& keystroke);

// One item: a command, a check item when `checked` is given (one of a
// group of which one is chosen when `radio`), or a line between items when
// the label is empty. `&` before a letter of the label
// marks the key that chooses it in an open menu; labels are UTF-8, as the
// paths of files in them are.
struct MenuItem {
  std::string label;
  Keystroke keystroke;
  std::function<void(SimpleFrame&)> command;
  std::function<bool(SimpleFrame&)> checked;
  bool radio = false;
};

MenuItem command_item(std::string label, Keystroke keystroke,
                      std::function<void(SimpleFrame&)> command);
MenuItem check_item(std::string label, std::function<void(SimpleFrame&)> command,
                    std::function<bool(SimpleFrame&)> checked);
// A check item shown as one choice of a group.
MenuItem radio_item(std::string label, std::function<void(SimpleFrame&)> command,
                    std::function<bool(SimpleFrame&)> checked);
MenuItem separator();

struct Menu {
  std::string title;
  std::vector<MenuItem> items;
};

using MenuBar = std::vector<Menu>;

// What a back end calls when an item is chosen, from its menu or by its
// keystroke: runs its command, and shows an error that escapes it as a
// button's is shown, so that the window stays usable.
void choose(SimpleFrame& frame, const MenuItem& item);

// The item that `keystroke` chooses, or null.
const MenuItem* item_for(const MenuBar& bar, const Keystroke& keystroke);

// `text` as a label shows it as itself: each `&` doubled, marking nothing.
std::string label_text(const std::string& text);

// The label without its `&` marks, for logs and tests.
std::string plain_label(const std::string& label);

}  // namespace quorlin::toolkit
