#include "toolkit/qt/menu_bar_qt.h"

#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include "toolkit/commands.h"
#include "toolkit/frame.h"
#include "toolkit/menus.h"

namespace quorlin::toolkit {
namespace {

QList<QKeySequence> key_sequences(const Keystroke& keystroke) {
  Qt::KeyboardModifiers modifiers;
  if (keystroke.control) {
    modifiers |= Qt::ControlModifier;
  }
  if (keystroke.shift) {
    modifiers |= Qt::ShiftModifier;
  }
  const auto with = [modifiers](Qt::Key key) {
    return QKeySequence(QKeyCombination(modifiers, key));
  };
  switch (keystroke.key) {
    case Key::kNone:
      return {};
    case Key::kEnter:
      // Either Enter key: the main one and the keypad's.
      return {with(Qt::Key_Return), with(Qt::Key_Enter)};
    case Key::kEscape:
      return {with(Qt::Key_Escape)};
    case Key::kUp:
      return {with(Qt::Key_Up)};
    case Key::kDown:
      return {with(Qt::Key_Down)};
    case Key::kLetter:
      return {with(static_cast<Qt::Key>(Qt::Key_A + (keystroke.letter - 'A')))};
    case Key::kF3:
      return {with(Qt::Key_F3)};
    case Key::kPlus:
      // Plus is Shift+= on many keyboards; Ctrl+= is taken for Ctrl++.
      return {with(Qt::Key_Plus), with(Qt::Key_Equal)};
    case Key::kMinus:
      return {with(Qt::Key_Minus)};
    case Key::kZero:
      return {with(Qt::Key_0)};
    case Key::kSlash:
      return {with(Qt::Key_Slash)};
  }
  return {};
}

}  // namespace

QMenuBar* make_menu_bar(SimpleFrame& frame) {
  auto* bar = new QMenuBar;
  for (const Menu& menu : frame.menu_bar()) {
    QMenu* native = bar->addMenu(QString::fromStdString(menu.title));
    QActionGroup* radios = nullptr;
    for (const MenuItem& item : menu.items) {
      if (item.label.empty()) {
        native->addSeparator();
        continue;
      }
      QAction* action = native->addAction(QString::fromStdString(item.label));
      action->setObjectName(QString::fromStdString(plain_label(item.label)));
      action->setShortcuts(key_sequences(item.keystroke));
      action->setCheckable(static_cast<bool>(item.checked));
      if (item.radio) {
        // Drawn as one choice of the menu's group; which one is checked is
        // the frame's to say, each time the menu opens.
        if (radios == nullptr) {
          radios = new QActionGroup(native);
          radios->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
        }
        radios->addAction(action);
      }
      QObject::connect(action, &QAction::triggered, bar, [&frame, &item, bar] {
        if (bar->isEnabled()) {
          choose(frame, item);
        }
      });
      if (item.checked) {
        QObject::connect(native, &QMenu::aboutToShow, action,
                         [&frame, &item, action] { action->setChecked(item.checked(frame)); });
      }
    }
  }
  return bar;
}

}  // namespace quorlin::toolkit
