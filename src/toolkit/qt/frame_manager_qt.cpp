#include "toolkit/qt/frame_manager_qt.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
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
#include "toolkit/qt/code_editor_qt.h"
#include "toolkit/qt/line_entry_qt.h"
#include "toolkit/qt/menu_bar_qt.h"
#include "toolkit/qt/questions_qt.h"
#include "toolkit/qt/text_styles_qt.h"
#include "toolkit/qt/window_filters_qt.h"
#include "toolkit/text_codec.h"

namespace quorlin::toolkit {
namespace {

QWidget* box(QBoxLayout* layout, const std::vector<std::shared_ptr<Sheet>>& children,
             const std::function<QWidget*(Sheet&)>& make) {
  auto* container = new QWidget;
  layout->setContentsMargins(0, 0, 0, 0);
  container->setLayout(layout);
  for (const auto& child : children) {
    layout->addWidget(make(*child));
  }
  return container;
}

}  // namespace

struct QtFrameManager::Held {
  std::vector<QPointer<QWidget>> disabled;
  QPointer<QWidget> focus;
  std::unique_ptr<CloseHold> hold;
  Waiting* waiting = nullptr;
};

QtFrameManager::QtFrameManager() = default;
QtFrameManager::~QtFrameManager() = default;

void QtFrameManager::initialize(SimpleFrame& frame, const FrameOptions& options) {
  sizes_[&frame] = Size{options.width.value_or(0), options.height.value_or(0)};
  if (options.shape) {
    shapes_[&frame] = *options.shape;
  }
}

QWidget* QtFrameManager::make_widget(Sheet& sheet) {
  QWidget* widget = nullptr;
  if (auto* row = dynamic_cast<RowLayout*>(&sheet)) {
    widget = box(new QHBoxLayout, row->children(), [this](Sheet& s) { return make_widget(s); });
  } else if (auto* column = dynamic_cast<ColumnLayout*>(&sheet)) {
    widget = box(new QVBoxLayout, column->children(), [this](Sheet& s) { return make_widget(s); });
  } else if (auto* panel = dynamic_cast<Panel*>(&sheet)) {
    widget = box(new QVBoxLayout, panel->children(), [this](Sheet& s) { return make_widget(s); });
    widget->setVisible(panel->shown());
  } else if (auto* entry = dynamic_cast<LineEntry*>(&sheet)) {
    widget = make_line_entry_qt(*entry);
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
    strips_.push_back(strip);
    widget = native;
  } else {
    throw TypeError(std::string("the Qt back end cannot show a ") + sheet.kind());
  }
  widget->setObjectName(sheet.kind());
  widgets_[&sheet] = widget;
  return widget;
}

// The reply is only ever plain text, so a plain-text widget shows it as it
// does the command: it cannot take markup, and it lays out a 1 MiB reply in
// half the time.
QWidget* QtFrameManager::make_editor(TextGadget& text) {
  // A sheet may stand where an earlier one stood, whose marks are not its.
  marks_.erase(&text);
  QPlainTextEdit* native = make_code_editor_qt(text, unshown_modified(text));
  if (dynamic_cast<TextEditor*>(&text) != nullptr) {
    clear_line_marks_on_change(*native, marks_[&text]);
    editors_.push_back(native);
    if (first_editor_ == nullptr) {
      first_editor_ = native;
    }
  }
  return native;
}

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
  auto* drops = new DropTaker(window.get(), frame,
                              [this, shown_window] { return waits_.count(shown_window) != 0; });
  window->setAcceptDrops(true);
  window->installEventFilter(drops);
  editors_of_[shown_window].clear();
  for (QPlainTextEdit* editor : editors_) {
    editor->viewport()->installEventFilter(drops);
    editors_of_[shown_window].emplace_back(editor);
  }
  window->installEventFilter(new CloseAsk(window.get(), frame));
  const Size size = sizes_[&frame];
  if (size.width > 0 && size.height > 0) {
    window->resize(size.width, size.height);
  }
  const auto shape = shapes_.find(&frame);
  if (shape != shapes_.end()) {
    window->resize(std::max(shape->second.width, 100), std::max(shape->second.height, 80));
    // Only where a screen still shows it: a screen may have gone since.
    const QRect place(shape->second.left, shape->second.top, shape->second.width,
                      shape->second.height);
    if (QGuiApplication::screenAt(place.center()) != nullptr) {
      window->move(place.topLeft());
    }
  }
  // Escape hides the frame's strips; the frame's own, made with it.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window.get());
  escape->setContext(Qt::WindowShortcut);
  QObject::connect(escape, &QShortcut::activated, [this, strips = strips_, shown = window.get()] {
    // The window's Escape ends a wait instead of hiding strips meanwhile.
    if (const auto waiting = waits_.find(shown); waiting != waits_.end()) {
      waiting->second->waiting->escape();
      return;
    }
    for (MessageStrip* strip : strips) {
      strip->set_message({});
      show_message(*strip, NoticeStyle::kInformation);
    }
  });
  strips_.clear();
  if (shape != shapes_.end() && shape->second.maximized) {
    window->showMaximized();
  } else {
    window->show();
  }
  if (first_editor_ != nullptr) {
    first_editor_->setFocus();
  }
  windows_[&frame] = std::move(window);
}

bool QtFrameManager::set_waiting(SimpleFrame& frame, Waiting* waiting) {
  QWidget* window = window_of(frame);
  if (window == nullptr) {
    return false;
  }
  if (waiting == nullptr) {
    const auto found = waits_.find(window);
    if (found == waits_.end()) {
      return true;
    }
    Held& held = *found->second;
    window->removeEventFilter(held.hold.get());
    for (const QPointer<QWidget>& widget : held.disabled) {
      if (widget) {
        widget->setEnabled(true);
      }
    }
    if (held.focus) {
      held.focus->setFocus();
    }
    waits_.erase(found);
    return true;
  }
  // Its menus and buttons take no input, but its editors do: what is
  // typed there meanwhile is kept. The window still repaints and can be
  // closed.
  auto held = std::make_unique<Held>();
  held->focus = QApplication::focusWidget();
  held->waiting = waiting;
  const std::vector<QPointer<QPlainTextEdit>>& editors = editors_of_[window];
  for (QWidget* child : window->findChildren<QWidget*>()) {
    const bool editor = std::find(editors.begin(), editors.end(),
                                  qobject_cast<QPlainTextEdit*>(child)) != editors.end();
    const bool takes_none = qobject_cast<QMenuBar*>(child) != nullptr ||
                            qobject_cast<QPushButton*>(child) != nullptr ||
                            qobject_cast<QLineEdit*>(child) != nullptr ||
                            (qobject_cast<QPlainTextEdit*>(child) != nullptr && !editor);
    if (takes_none && child->isEnabled()) {
      child->setEnabled(false);
      held->disabled.emplace_back(child);
    }
  }
  held->hold = std::make_unique<CloseHold>(*waiting);
  window->installEventFilter(held->hold.get());
  waits_[window] = std::move(held);
  return true;
}

void QtFrameManager::run_beside(SimpleFrame&, const std::function<void()>& work) {
  QEventLoop loop;
  std::thread worker([&] {
    work();
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
}

int QtFrameManager::run(SimpleFrame&) { return QApplication::exec(); }

std::unique_ptr<EditorView> QtFrameManager::editor_view(Sheet& gadget) {
  const auto found = widgets_.find(&gadget);
  if (found == widgets_.end()) {
    return nullptr;
  }
  return std::make_unique<QtEditorView>(*qobject_cast<QPlainTextEdit*>(found->second),
                                        marks_[&gadget],
                                        dynamic_cast<RichTextEditor*>(&gadget) == nullptr);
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
    palette.setColor(QPalette::Window, QColor((base.red() * 3 + tint.red()) / 4,
                                              (base.green() * 3 + tint.green()) / 4,
                                              (base.blue() * 3 + tint.blue()) / 4));
  }
  label->setPalette(palette);
  const bool shown = !strip.message().empty();
  // Its own flag, not whether its window is on the screen.
  if (label->isHidden() != shown || label->window() == nullptr) {
    return;
  }
  // The strip takes room from the editors or gives it back: laid out now,
  // so that a caret that was in view (an error's line) stays in view.
  std::vector<QPlainTextEdit*> in_view;
  for (QPlainTextEdit* editor : label->window()->findChildren<QPlainTextEdit*>()) {
    if (editor->viewport()->rect().contains(editor->cursorRect())) {
      in_view.push_back(editor);
    }
  }
  label->setVisible(shown);
  if (QLayout* layout = label->window()->layout()) {
    layout->activate();
  }
  for (QPlainTextEdit* editor : in_view) {
    editor->ensureCursorVisible();
  }
}

void QtFrameManager::show_panel(Panel& panel) {
  const auto found = widgets_.find(&panel);
  if (found == widgets_.end()) {
    return;
  }
  found->second->setVisible(panel.shown());
  if (panel.shown()) {
    // Its first entry is where the user types next.
    if (auto* entry = found->second->findChild<QLineEdit*>()) {
      entry->setFocus();
    }
  }
}

void QtFrameManager::post(SimpleFrame& frame, std::function<void()> task) {
  QWidget* window = window_of(frame);
  if (window == nullptr) {
    task();
    return;
  }
  QMetaObject::invokeMethod(window, std::move(task), Qt::QueuedConnection);
}

void QtFrameManager::set_clipboard(const std::string& text) {
  QGuiApplication::clipboard()->setText(
      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

std::optional<WindowShape> QtFrameManager::window_shape(SimpleFrame& frame) {
  QWidget* window = window_of(frame);
  if (window == nullptr) {
    return std::nullopt;
  }
  const QRect normal = window->isMaximized() ? window->normalGeometry() : window->geometry();
  const QPoint corner = window->isMaximized() ? normal.topLeft() : window->pos();
  return WindowShape{corner.x(), corner.y(), normal.width(), normal.height(),
                     window->isMaximized()};
}

Answer QtFrameManager::ask_save(SimpleFrame& frame, const std::string& title,
                                const std::string& question) {
  return ask_save_qt(window_of(frame), title, question);
}

void QtFrameManager::show_status(StatusLine& line) {
  if (const auto found = widgets_.find(&line); found != widgets_.end()) {
    auto* label = qobject_cast<QLabel*>(found->second);
    label->setText(QString::fromStdString(line.status()));
    // Shown now: what comes next ("loading ...") may hold the loop a while.
    label->repaint();
  }
}

std::optional<std::string> QtFrameManager::ask_text(SimpleFrame& frame, const std::string& title,
                                                    const std::string& question,
                                                    const std::string& initial) {
  return ask_text_qt(window_of(frame), title, question, initial);
}

std::optional<std::string> QtFrameManager::ask_file(SimpleFrame& frame, FileQuestion question,
                                                    const std::string& suggested) {
  return ask_file_qt(window_of(frame), question, suggested);
}

Answer QtFrameManager::ask_yes_no(SimpleFrame& frame, const std::string& title,
                                  const std::string& question, bool with_cancel) {
  return ask_yes_no_qt(window_of(frame), title, question, with_cancel);
}

void QtFrameManager::notify(const std::string& message, const std::string& title,
                            NoticeStyle style) {
  notify_qt(message, title, style);
}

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
    old->setEnabled(false);
    old->hide();
    old->deleteLater();
  }
}

void QtFrameManager::close(SimpleFrame& frame) {
  if (QWidget* window = window_of(frame)) {
    window->close();
  }
}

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

QWidget* QtFrameManager::window_of(const SimpleFrame& frame) const {
  const auto found = windows_.find(&frame);
  return found == windows_.end() ? nullptr : found->second.get();
}

}  // namespace quorlin::toolkit
