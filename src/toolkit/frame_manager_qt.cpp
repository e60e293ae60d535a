#include "toolkit/frame_manager_qt.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWidget>

#include "toolkit/commands.h"
#include "toolkit/text_codec.h"

namespace quorlin::toolkit {
namespace {

// Raw text keeps U+00A0, which plain text would turn into a space; only the
// block separators need to become line feeds.
std::string eight_bit_of(const QTextDocument& document) {
  QString text = document.toRawText();
  text.replace(QChar::ParagraphSeparator, u'\n');
  return to_eight_bit(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                          static_cast<std::size_t>(text.size())));
}

// Breaking a very long line at word boundaries takes Qt quadratic time
// (a 64 KiB line: 0.9 s, 1 MiB: minutes); breaking anywhere is linear.
constexpr std::size_t kLongLine = 4096;

bool has_long_line(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (end - start > kLongLine) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

QString native_of(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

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

QtFrameManager::QtFrameManager() = default;
QtFrameManager::~QtFrameManager() = default;

void QtFrameManager::made(Sheet&) {}

void QtFrameManager::initialize(SimpleFrame& frame, const FrameOptions& options) {
  sizes_[&frame] = Size{options.width.value_or(0), options.height.value_or(0)};
}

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
  } else if (auto* rich = dynamic_cast<RichTextEditor*>(&sheet)) {
    // The reply is only ever plain text, so a plain-text widget shows it:
    // it cannot take markup, and it lays out a 1 MiB reply in half the time.
    auto* native = new QPlainTextEdit;
    native->setPlainText(native_of(rich->stored_text()));
    widget = native;
  } else if (auto* plain = dynamic_cast<TextEditor*>(&sheet)) {
    auto* native = new QPlainTextEdit;
    native->setPlainText(native_of(plain->stored_text()));
    widget = native;
  } else {
    throw TypeError(std::string("the Qt back end cannot show a ") + sheet.kind());
  }
  widget->setObjectName(sheet.kind());
  widgets_[&sheet] = widget;
  return widget;
}

void QtFrameManager::show(SimpleFrame& frame, Sheet* layout) {
  auto window = std::make_unique<QWidget>();
  window->setWindowTitle(QString::fromStdString(frame.title()));
  auto* outer = new QVBoxLayout(window.get());
  if (layout != nullptr) {
    outer->addWidget(make_widget(*layout));
  }
  const Size size = sizes_[&frame];
  if (size.width > 0 && size.height > 0) {
    window->resize(size.width, size.height);
  }
  window->show();
  windows_[&frame] = std::move(window);
}

int QtFrameManager::run(SimpleFrame&) { return QApplication::exec(); }

std::string QtFrameManager::text(Sheet& gadget) {
  const auto found = widgets_.find(&gadget);
  if (found == widgets_.end()) {
    return dynamic_cast<TextGadget&>(gadget).stored_text();
  }
  return eight_bit_of(*qobject_cast<QPlainTextEdit*>(found->second)->document());
}

void QtFrameManager::set_text(Sheet& gadget, std::string_view text) {
  const auto found = widgets_.find(&gadget);
  if (found == widgets_.end()) {
    dynamic_cast<TextGadget&>(gadget).stored_text() = std::string(text);
  } else {
    auto* editor = qobject_cast<QPlainTextEdit*>(found->second);
    editor->setWordWrapMode(has_long_line(text) ? QTextOption::WrapAnywhere
                                                : QTextOption::WrapAtWordBoundaryOrAnywhere);
    editor->setPlainText(native_of(text));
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

void QtFrameManager::notify(const std::string& message, const std::string& title,
                            NoticeStyle style) {
  QMessageBox box(style == NoticeStyle::kError ? QMessageBox::Critical : QMessageBox::Information,
                  QString::fromStdString(title), QString::fromStdString(message), QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

QWidget* QtFrameManager::window_of(const SimpleFrame& frame) const {
  const auto found = windows_.find(&frame);
  return found == windows_.end() ? nullptr : found->second.get();
}

}  // namespace quorlin::toolkit
