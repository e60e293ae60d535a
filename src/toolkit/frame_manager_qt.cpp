#include "toolkit/frame_manager_qt.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <thread>
#include <vector>

#include "toolkit/commands.h"
#include "toolkit/text_codec.h"
#include "toolkit/text_styles_qt.h"

namespace quorlin::toolkit {
namespace {

// Raw text keeps U+00A0, which plain text would turn into a space; only the
// block separators need to become line feeds.
std::string eight_bit_of(const QTextDocument& document) {
  QString text = document.toRawText();
  // One character replaces one, so offsets into the result are also positions in the document.
  text.replace(QChar::ParagraphSeparator, u'\n');
  return to_eight_bit(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                          static_cast<std::size_t>(text.size())));
}

QString native_of(std::string_view text) {
  // Latin-1 turns byte n into U+00nn, which is the reverse of what eight_bit_of reads back.
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The shortcuts for a keystroke; an empty list leaves the action without one.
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
      // Counts on an upper-case letter from A to Z and on Qt numbering its letter keys in order:
      // 'S' - 'A' is 18, and Key_A + 18 is Key_S.
      return {with(static_cast<Qt::Key>(Qt::Key_A + (keystroke.letter - 'A')))};
  }
  return {};
}

// The frame's menus; an item does nothing while the bar takes no input,
// as while the frame waits.
QMenuBar* make_menu_bar(SimpleFrame& frame) {
  // Made without a parent; the layout that takes the bar hands it to the window.
  auto* bar = new QMenuBar;
  for (const Menu& menu : frame.menu_bar()) {
    QMenu* native = bar->addMenu(QString::fromStdString(menu.title));
    for (const MenuItem& item : menu.items) {
      // An item without a label stands for a separator.
      if (item.label.empty()) {
        native->addSeparator();
        continue;
      }
      QAction* action = native->addAction(QString::fromStdString(item.label));
      action->setObjectName(QString::fromStdString(plain_label(item.label)));
      action->setShortcuts(key_sequences(item.keystroke));
      action->setCheckable(static_cast<bool>(item.checked));
      // The handler holds the item's address, so the menus must outlive this bar;
      // SimpleFrame::renew_menus keeps the earlier ones for that reason. With the bar as context,
      // the connection ends when the bar does.
      QObject::connect(action, &QAction::triggered, bar, [&frame, &item, bar] {
        if (bar->isEnabled()) {
          choose(frame, item);
        }
      });
      if (item.checked) {
        // Worked out each time the menu opens, so nobody has to report a change of state. It also
        // overrides the toggle that Qt makes by itself when a checkable item is chosen.
        QObject::connect(native, &QMenu::aboutToShow, action,
                         [&frame, &item, action] { action->setChecked(item.checked(frame)); });
      }
    }
  }
  return bar;
}

// Fills a container with the children's widgets in their order. `make` leads back into
// make_widget, so nested layouts are built by recursion.
QWidget* box(QBoxLayout* layout, const std::vector<std::shared_ptr<Sheet>>& children,
             const std::function<QWidget*(Sheet&)>& make) {
  auto* container = new QWidget;
  // No margins here, or each level of nesting would push its gadgets further in.
  layout->setContentsMargins(0, 0, 0, 0);
  container->setLayout(layout);
  for (const auto& child : children) {
    layout->addWidget(make(*child));
  }
  return container;
}

// The local files of a drag, by the system's bytes; none when it holds
// anything else.
std::vector<std::string> dropped_files(const QMimeData* data) {
  std::vector<std::string> paths;
  if (data == nullptr || !data->hasUrls()) {
    return paths;
  }
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) {
      // One address that is not a local file discards the whole drag, including files already
      // gathered.
      return {};
    }
    paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
  }
  return paths;
}

// Files dragged onto a frame's window, or onto an editor of it (whose own
// handling would paste their names as text), are told to the frame once
// the drop is over; not while `waiting`.
class DropTaker final : public QObject {
 public:
  DropTaker(QObject* parent, SimpleFrame& frame, std::function<bool()> waiting)
      : QObject(parent), frame_(frame), waiting_(std::move(waiting)) {}

 protected:
  // Returning true keeps the event from the widget. What is not a drag of local files goes on to
  // the usual handling, so dragged text can still be dropped into an editor.
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) {
      return QObject::eventFilter(watched, event);
    }
    // Qt's drag-enter and drag-move events derive from its drop event, so this cast holds for the
    // three types let through above.
    auto* drop = static_cast<QDropEvent*>(event);
    std::vector<std::string> paths = dropped_files(drop->mimeData());
    if (paths.empty()) {
      return QObject::eventFilter(watched, event);
    }
    if (waiting_()) {
      drop->ignore();
      return true;
    }
    // Entering and moving must be accepted too, since Qt delivers no drop where the drag was
    // refused.
    drop->acceptProposedAction();
    if (type == QEvent::Drop) {
      // A question the frame asks must not hold the drag's source.
      QMetaObject::invokeMethod(
          this, [this, paths] { frame_.files_dropped(paths); }, Qt::QueuedConnection);
    }
    return true;
  }

 private:
  SimpleFrame& frame_;
  std::function<bool()> waiting_;
};

// Asks the frame before its window closes.
class CloseAsk final : public QObject {
 public:
  CloseAsk(QObject* parent, SimpleFrame& frame) : QObject(parent), frame_(frame) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The frame is asked for close events alone. If it refuses, the event is both ignored and
    // stopped here, so the window stays open.
    if (event->type() == QEvent::Close && !frame_.may_close()) {
      event->ignore();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  SimpleFrame& frame_;
};

}  // namespace

QtFrameManager::QtFrameManager() = default;
QtFrameManager::~QtFrameManager() = default;

void QtFrameManager::made(Sheet&) {}

void QtFrameManager::initialize(SimpleFrame& frame, const FrameOptions& options) {
  // Zero stands for a measure that was not given; show() resizes the window only when both are
  // above zero.
  sizes_[&frame] = Size{options.width.value_or(0), options.height.value_or(0)};
}

// Makes the widget for a sheet and, through box(), for the sheets below it. The result has no
// parent yet; the layout it is added to gives it one. Handlers hold plain pointers to the sheets,
// so the sheets must outlive their widgets.
QWidget* QtFrameManager::make_widget(Sheet& sheet) {
  QWidget* widget = nullptr;
  if (auto* row = dynamic_cast<RowLayout*>(&sheet)) {
    widget = box(new QHBoxLayout, row->children(), [this](Sheet& s) { return make_widget(s); });
  } else if (auto* column = dynamic_cast<ColumnLayout*>(&sheet)) {
    widget = box(new QVBoxLayout, column->children(), [this](Sheet& s) { return make_widget(s); });
  } else if (auto* button = dynamic_cast<PushButton*>(&sheet)) {
    auto* native = new QPushButton(QString::fromStdString(button->label()));
    QObject::connect(native, &QPushButton::clicked, [button] { activate(*button); });
    widget = native;
  } else if (auto* status = dynamic_cast<StatusLine*>(&sheet)) {
    auto* native = new QLabel(QString::fromStdString(status->status()));
    native->setTextFormat(Qt::PlainText);
    native->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long status is cut at the window's edge; it never widens the window.
    native->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    widget = native;
  } else if (auto* text = dynamic_cast<TextGadget*>(&sheet)) {
    // Both the command editor and the reply are text gadgets; make_editor tells them apart.
    widget = make_editor(*text);
  } else if (auto* strip = dynamic_cast<MessageStrip*>(&sheet)) {
    auto* native = new QLabel;
    native->setWordWrap(true);
    native->setTextFormat(Qt::PlainText);
    native->setTextInteractionFlags(Qt::TextSelectableByMouse);
    native->setFrameShape(QFrame::StyledPanel);
    native->setMargin(4);
    native->setAutoFillBackground(true);
    // A message given before the window was made shows with it.
    native->setText(QString::fromStdString(strip->message()));
    native->setVisible(!strip->message().empty());
    // Gathered for show(), which gives the list to the window's Escape shortcut.
    strips_.push_back(strip);
    widget = native;
  } else {
    throw TypeError(std::string("the Qt back end cannot show a ") + sheet.kind());
  }
  widget->setObjectName(sheet.kind());
  // From here on, text(), set_text() and the modified flag go to the widget and no longer to what
  // was stored.
  widgets_[&sheet] = widget;
  return widget;
}

// The reply is only ever plain text, so a plain-text widget shows it as it
// does the command: it cannot take markup, and it lays out a 1 MiB reply in
// half the time.
QWidget* QtFrameManager::make_editor(TextGadget& text) {
  auto* native = new QPlainTextEdit;
  // A sheet may stand where an earlier one stood, whose marks are not its.
  marks_.erase(&text);
  // Null for a text gadget that is no TextEditor. Such a gadget gets no colouring or callbacks, is
  // left out of editors_, and so is disabled while the frame waits.
  auto* editor = dynamic_cast<TextEditor*>(&text);
  if (editor != nullptr && editor->colourer()) {
    // Lightness runs from 0 to 255; a text background in the lower half counts as dark.
    const bool dark = native->palette().color(QPalette::Base).lightness() < 128;
    // Owned by the widget.
    new EditorColouring(native, editor->colourer(), dark);
  }
  native->setPlainText(native_of(text.stored_text()));
  // The flag follows the text, since filling the document would change it. The handlers below are
  // connected later still, so the first filling calls none of them.
  native->document()->setModified(unshown_modified_[&text]);
  if (editor != nullptr && editor->caret_moved()) {
    QObject::connect(native, &QPlainTextEdit::cursorPositionChanged, [editor, native] {
      const QTextCursor caret = native->textCursor();
      const QString line = caret.block().text();
      const std::string line_text = eight_bit_marked(std::u16string_view(
          reinterpret_cast<const char16_t*>(line.utf16()), static_cast<std::size_t>(line.size())));
      // In "ab\ncd" with the caret after the c, the position is 4, the line's text "cd" and its
      // start 3, so the caret is 1 into the line. The whole text comes as a function, so that it
      // is copied only when the callback asks for it and not at each caret move.
      const CaretPlace place{static_cast<std::size_t>(caret.position()), line_text,
                             static_cast<std::size_t>(caret.block().position()), [native] {
                               QString all = native->document()->toRawText();
                               all.replace(QChar::ParagraphSeparator, u'\n');
                               return eight_bit_marked(std::u16string_view(
                                   reinterpret_cast<const char16_t*>(all.utf16()),
                                   static_cast<std::size_t>(all.size())));
                             }};
      editor->caret_moved()(*editor, place);
    });
  }
  if (editor != nullptr && editor->modified_changed()) {
    // Qt sends this when the flag flips, not at each edit.
    QObject::connect(native->document(), &QTextDocument::modificationChanged,
                     [editor] { editor->modified_changed()(*editor); });
  }
  if (editor != nullptr) {
    editors_.push_back(native);
  }
  if (editor != nullptr && first_editor_ == nullptr) {
    first_editor_ = native;
  }
  return native;
}

// Builds the window in an order that matters: the gathering fields are reset, make_widget fills
// them, and the drop filter, the Escape shortcut and the first focus then use them. A frame
// without a layout gets an empty window.
void QtFrameManager::show(SimpleFrame& frame, Sheet* layout) {
  first_editor_ = nullptr;
  auto window = std::make_unique<QWidget>();
  window->setWindowTitle(QString::fromStdString(frame.title()));
  auto* outer = new QVBoxLayout(window.get());
  if (!frame.menu_bar().empty()) {
    outer->setMenuBar(make_menu_bar(frame));
  }
  editors_.clear();
  if (layout != nullptr) {
    outer->addWidget(make_widget(*layout));
  }
  QWidget* shown_window = window.get();
  // The filter asks at the time of the drop whether the window has an entry in escapes_, which it
  // has for the length of wait_aside.
  auto* drops = new DropTaker(window.get(), frame,
                              [this, shown_window] { return escapes_.count(shown_window) != 0; });
  window->setAcceptDrops(true);
  window->installEventFilter(drops);
  editors_of_[shown_window].clear();
  for (QPlainTextEdit* editor : editors_) {
    // A scrolling editor receives its drags at the viewport, so a filter on the editor itself
    // would miss them.
    editor->viewport()->installEventFilter(drops);
    // Kept per window, because editors_ is emptied when the next frame is shown.
    editors_of_[shown_window].emplace_back(editor);
  }
  window->installEventFilter(new CloseAsk(window.get(), frame));
  // A frame without an entry gets a default Size here.
  const Size size = sizes_[&frame];
  if (size.width > 0 && size.height > 0) {
    window->resize(size.width, size.height);
  }
  // Escape hides the frame's strips; the frame's own, made with it.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window.get());
  escape->setContext(Qt::WindowShortcut);
  // The strips are captured by copy, since strips_ is cleared just below for the next frame.
  QObject::connect(escape, &QShortcut::activated, [this, strips = strips_, shown = window.get()] {
    // While the frame waits, Escape stops here even when no on_escape was given, so the strips
    // stay as they are.
    if (const auto waiting = escapes_.find(shown); waiting != escapes_.end()) {
      if (waiting->second) {
        waiting->second();
      }
      return;
    }
    for (MessageStrip* strip : strips) {
      // The message is emptied first, because show_message reads it from the strip and hides the
      // label when it finds nothing.
      strip->set_message({});
      show_message(*strip, NoticeStyle::kInformation);
    }
  });
  strips_.clear();
  window->show();
  if (first_editor_ != nullptr) {
    first_editor_->setFocus();
  }
  // window_of finds the window from here on. A window the frame had before is destroyed by this
  // assignment.
  windows_[&frame] = std::move(window);
}

namespace {

// Holds a window's closing back while its frame waits, and tells who must
// know.
class CloseHold final : public QObject {
 public:
  explicit CloseHold(const std::function<void()>& on_close) : on_close_(on_close) {}
  bool asked() const { return asked_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close) {
      // Closing may be tried several times during one wait, but on_close is called for the first
      // try alone.
      if (!asked_) {
        asked_ = true;
        on_close_();
      }
      event->ignore();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> on_close_;
  bool asked_ = false;
};

}  // namespace

// Keeps the window alive while `work` runs elsewhere: the calling thread stays in a nested event
// loop until the worker posts its end. State is then put back, and a close asked for meanwhile is
// made last. `work` must not throw, since an exception that leaves a thread's function ends the
// program.
void QtFrameManager::wait_aside(SimpleFrame& frame, const std::function<void()>& work,
                                const std::function<void()>& on_close,
                                const std::function<void()>& on_escape) {
  QWidget* window = window_of(frame);
  if (window == nullptr) {
    // With no window to keep alive, the work runs on the calling thread and neither callback is
    // used.
    work();
    return;
  }
  // Its menus and buttons take no input, but its editors do: what is
  // typed there meanwhile is kept. The window still repaints and can be
  // closed.
  QPointer<QWidget> focus = QApplication::focusWidget();
  std::vector<QPointer<QWidget>> disabled;
  const auto take_none = [&disabled](QWidget* widget) {
    // Widgets that were disabled already are not noted, so they stay disabled afterwards.
    if (widget != nullptr && widget->isEnabled()) {
      widget->setEnabled(false);
      disabled.emplace_back(widget);
    }
  };
  const std::vector<QPointer<QPlainTextEdit>>& editors = editors_of_[window];
  for (QWidget* child : window->findChildren<QWidget*>()) {
    const bool editor = std::find(editors.begin(), editors.end(),
                                  qobject_cast<QPlainTextEdit*>(child)) != editors.end();
    // Menu bars, buttons and plain-text widgets that are not among the window's editors, such as a
    // reply, are disabled.
    if (qobject_cast<QMenuBar*>(child) != nullptr || qobject_cast<QPushButton*>(child) != nullptr ||
        (qobject_cast<QPlainTextEdit*>(child) != nullptr && !editor)) {
      take_none(child);
    }
  }
  CloseHold hold(on_close);
  // Qt runs the filter installed last first, so during the wait this one takes the close before
  // CloseAsk can put a question to the frame.
  window->installEventFilter(&hold);
  // The window's Escape ends the wait instead of hiding strips meanwhile.
  escapes_[window] = on_escape;
  QEventLoop loop;
  std::thread worker([&] {
    work();
    // Posted, not called directly: if the work ends before loop.exec() starts, a direct quit would
    // be lost, while a posted one waits for the loop.
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  // The thread holds references to locals of this function, so it must have ended before they go.
  worker.join();
  escapes_.erase(window);
  // Removed before the close below, which the filter would otherwise hold back again.
  window->removeEventFilter(&hold);
  for (const QPointer<QWidget>& widget : disabled) {
    if (widget) {
      widget->setEnabled(true);
    }
  }
  if (focus) {
    focus->setFocus();
  }
  // Asked again, now that the frame can answer.
  if (hold.asked()) {
    // This close reaches CloseAsk, so the frame may still refuse it.
    window->close();
  }
}

// Runs the loop of the whole application, which by default ends when its last window closes.
int QtFrameManager::run(SimpleFrame&) { return QApplication::exec(); }

std::string QtFrameManager::text(Sheet& gadget) {
  const auto found = widgets_.find(&gadget);
  if (found == widgets_.end()) {
    // The cast to a reference throws std::bad_cast for a sheet that holds no text.
    return dynamic_cast<TextGadget&>(gadget).stored_text();
  }
  return eight_bit_of(*qobject_cast<QPlainTextEdit*>(found->second)->document());
}

void QtFrameManager::set_text(Sheet& gadget, std::string_view text) {
  const auto found = widgets_.find(&gadget);
  if (found == widgets_.end()) {
    dynamic_cast<TextGadget&>(gadget).stored_text() = std::string(text);
    unshown_modified_[&gadget] = true;
  } else {
    auto* editor = qobject_cast<QPlainTextEdit*>(found->second);
    // Qt breaks a long line at word boundaries in quadratic time (a 64 KiB
    // line: 0.9 s, 1 MiB: minutes); anywhere, in linear time.
    editor->setWordWrapMode(has_long_line(text) ? QTextOption::WrapAnywhere
                                                : QTextOption::WrapAtWordBoundaryOrAnywhere);
    if (dynamic_cast<RichTextEditor*>(&gadget) != nullptr) {
      editor->setPlainText(native_of(text));
    } else {
      // In one step that Ctrl+Z takes back, as setPlainText cannot be.
      QTextCursor all(editor->document());
      all.beginEditBlock();
      all.select(QTextCursor::Document);
      all.insertText(native_of(text));
      all.endEditBlock();
    }
    editor->document()->setModified(true);
  }
}

bool QtFrameManager::modified(Sheet& editor) {
  const auto found = widgets_.find(&editor);
  if (found == widgets_.end()) {
    // A sheet without an entry reads as unmodified.
    return unshown_modified_[&editor];
  }
  return qobject_cast<QPlainTextEdit*>(found->second)->document()->isModified();
}

void QtFrameManager::set_modified(Sheet& editor, bool modified) {
  const auto found = widgets_.find(&editor);
  if (found == widgets_.end()) {
    unshown_modified_[&editor] = modified;
    return;
  }
  qobject_cast<QPlainTextEdit*>(found->second)->document()->setModified(modified);
}

// Does nothing for an editor that has no widget; the offset is not kept for later.
void QtFrameManager::set_caret(Sheet& editor, std::size_t offset) {
  const auto found = widgets_.find(&editor);
  if (found == widgets_.end()) {
    return;
  }
  auto* native = qobject_cast<QPlainTextEdit*>(found->second);
  QTextCursor caret = native->textCursor();
  // Qt's character count includes the separator that ends the last block. "abc" counts as 4, so an
  // offset of 10 becomes 3; an empty document counts as 1 and gives 0.
  caret.setPosition(static_cast<int>(
      std::min(offset, static_cast<std::size_t>(native->document()->characterCount() - 1))));
  native->setTextCursor(caret);
  native->ensureCursorVisible();
  native->setFocus();
}

// Replaces the marks of one kind and keeps the other. Both are then applied again, since Qt takes
// the extra selections as one whole list.
void QtFrameManager::set_marks(Sheet& editor, MarkKind kind, const std::vector<TextRange>& ranges) {
  Marks& marks = marks_[&editor];
  (kind == MarkKind::kLine ? marks.lines : marks.pairs) = ranges;
  apply_marks(editor);
}

// Both kinds as the editor's extra selections: a line in a tint across the
// whole width, a pair's words in the palette's highlight, lighter.
void QtFrameManager::apply_marks(const Sheet& editor) {
  const auto found = widgets_.find(&editor);
  if (found == widgets_.end()) {
    return;
  }
  auto* native = qobject_cast<QPlainTextEdit*>(found->second);
  const Marks& marks = marks_[&editor];
  const int last = native->document()->characterCount() - 1;
  // The text may be shorter than when the ranges were worked out, so positions past its end are
  // brought back to it.
  const auto clamp = [last](std::size_t offset) {
    return static_cast<int>(std::min(offset, static_cast<std::size_t>(last)));
  };
  QList<QTextEdit::ExtraSelection> selections;
  for (const TextRange& range : marks.lines) {
    QTextEdit::ExtraSelection line;
    line.cursor = QTextCursor(native->document());
    // The cursor selects nothing: the full-width property colours the line it stands in, so the
    // range's end is not needed.
    line.cursor.setPosition(clamp(range.begin));
    QColor tint = native->palette().color(QPalette::Highlight);
    tint.setAlpha(60);
    line.format.setBackground(tint);
    line.format.setProperty(QTextFormat::FullWidthSelection, true);
    selections.append(line);
  }
  for (const TextRange& range : marks.pairs) {
    QTextEdit::ExtraSelection word;
    word.cursor = QTextCursor(native->document());
    word.cursor.setPosition(clamp(range.begin));
    // KeepAnchor leaves the anchor at the beginning, which makes the words between the two
    // positions the selection.
    word.cursor.setPosition(clamp(range.end), QTextCursor::KeepAnchor);
    QColor tint = native->palette().color(QPalette::Highlight);
    tint.setAlpha(110);
    word.format.setBackground(tint);
    word.format.setFontUnderline(true);
    selections.append(word);
  }
  // An empty list removes the marks shown before.
  native->setExtraSelections(selections);
}

void QtFrameManager::show_message(MessageStrip& strip, NoticeStyle style) {
  const auto found = widgets_.find(&strip);
  if (found == widgets_.end()) {
    return;
  }
  auto* label = qobject_cast<QLabel*>(found->second);
  label->setText(QString::fromStdString(strip.message()));
  // The words say what happened; the tint only repeats it.
  QPalette palette = QApplication::palette();
  if (style != NoticeStyle::kInformation) {
    QColor tint = style == NoticeStyle::kError ? QColor(220, 50, 47) : QColor(230, 160, 0);
    QColor base = palette.color(QPalette::Window);
    // Three parts background to one part tint: on white, an error's red is (765 + 220) / 4 = 246,
    // and its green (765 + 50) / 4 = 203.
    palette.setColor(QPalette::Window, QColor((base.red() * 3 + tint.red()) / 4,
                                              (base.green() * 3 + tint.green()) / 4,
                                              (base.blue() * 3 + tint.blue()) / 4));
  }
  label->setPalette(palette);
  label->setVisible(!strip.message().empty());
}

void QtFrameManager::show_status(StatusLine& line) {
  // A line without a widget needs nothing more, since make_widget reads the status when it makes
  // the label.
  if (const auto found = widgets_.find(&line); found != widgets_.end()) {
    qobject_cast<QLabel*>(found->second)->setText(QString::fromStdString(line.status()));
  }
}

std::optional<std::string> QtFrameManager::ask_text(SimpleFrame& frame, const std::string& title,
                                                    const std::string& question,
                                                    const std::string& initial) {
  QInputDialog dialog(window_of(frame));
  dialog.setObjectName("question");
  dialog.setWindowTitle(QString::fromStdString(title));
  dialog.setLabelText(QString::fromStdString(question));
  dialog.setTextValue(QString::fromStdString(initial));
  // An empty line that the user accepts comes back as an empty string, which is not the same as
  // cancelling.
  if (dialog.exec() != QDialog::Accepted) {
    return std::nullopt;
  }
  return dialog.textValue().toStdString();
}

std::optional<std::string> QtFrameManager::ask_file(SimpleFrame& frame, FileQuestion question,
                                                    const std::string& suggested) {
  const bool open = question == FileQuestion::kOpen;
  QFileDialog dialog(window_of(frame), open ? "Open" : "Save As",
                     QFile::decodeName(QByteArray::fromStdString(suggested)),
                     "CAOS files (*.cos);;All files (*)");
  dialog.setObjectName("file-question");
  dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (!open) {
    // A name typed without a suffix gets this one: "agent" is saved as "agent.cos".
    dialog.setDefaultSuffix("cos");
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
}

Answer QtFrameManager::ask_yes_no(SimpleFrame& frame, const std::string& title,
                                  const std::string& question, bool with_cancel) {
  QMessageBox box(QMessageBox::Question, QString::fromStdString(title),
                  QString::fromStdString(question),
                  with_cancel ? QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel
                              : QMessageBox::Yes | QMessageBox::No,
                  window_of(frame));
  box.setObjectName("yes-no-question");
  box.setTextFormat(Qt::PlainText);
  // Escape and closing the box count as this button, so a question without Cancel is then answered
  // No.
  box.setEscapeButton(with_cancel ? QMessageBox::Cancel : QMessageBox::No);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return Answer::kYes;
    case QMessageBox::No:
      return Answer::kNo;
    default:
      return with_cancel ? Answer::kCancel : Answer::kNo;
  }
}

// Puts in a bar made from the frame's current menus, which SimpleFrame::renew_menus sets before
// calling this. A frame not shown yet needs nothing, as show() makes its own bar.
void QtFrameManager::renew_menus(SimpleFrame& frame) {
  QWidget* window = window_of(frame);
  if (window == nullptr || window->layout() == nullptr) {
    return;
  }
  QWidget* old = window->layout()->menuBar();
  QMenuBar* bar = make_menu_bar(frame);
  window->layout()->setMenuBar(bar);
  // Its keystrokes work from now on, not once the loop has shown it.
  bar->show();
  // Its action may be the one being handled; until it goes, it does nothing.
  if (old != nullptr) {
    // Disabling is what the handlers in make_menu_bar check. Deletion waits for the event loop,
    // because this call may come from an action of the old bar.
    old->setEnabled(false);
    old->hide();
    old->deleteLater();
  }
}

// Goes through the same close event as the user's own, so CloseAsk or CloseHold can hold it back.
void QtFrameManager::close(SimpleFrame& frame) {
  if (QWidget* window = window_of(frame)) {
    window->close();
  }
}

// Qt stacks override cursors for the whole application, so the frame plays no part. busy_ counts
// those pushed here: two calls with kBusy need two with kNormal, and a kNormal too many is
// ignored.
void QtFrameManager::set_cursor(SimpleFrame&, Cursor cursor) {
  if (cursor == Cursor::kBusy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++busy_;
    // The exchange holds the event loop, so the new pointer must reach the
    // display now; user input waits until the command is done.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  } else if (busy_ > 0) {
    QApplication::restoreOverrideCursor();
    --busy_;
  }
}

void QtFrameManager::notify(const std::string& message, const std::string& title,
                            NoticeStyle style) {
  // Indexed by NoticeStyle, so the order must match that enum: information, warning, error.
  static constexpr QMessageBox::Icon kIcons[] = {QMessageBox::Information, QMessageBox::Warning,
                                                 QMessageBox::Critical};
  QMessageBox box(kIcons[static_cast<int>(style)], QString::fromStdString(title),
                  QString::fromStdString(message), QMessageBox::Ok, QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

// Null for a frame that was not shown; the dialogs then open without a parent.
QWidget* QtFrameManager::window_of(const SimpleFrame& frame) const {
  const auto found = windows_.find(&frame);
  return found == windows_.end() ? nullptr : found->second.get();
}

}  // namespace quorlin::toolkit
