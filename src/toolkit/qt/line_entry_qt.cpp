#include "toolkit/qt/line_entry_qt.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>

#include <exception>
#include <optional>
#include <string>

#include "toolkit/commands.h"
#include "toolkit/text_codec.h"

namespace quorlin::toolkit {
namespace {

class LineEntryQt final : public QLineEdit {
 public:
  explicit LineEntryQt(LineEntry& entry) : entry_(entry) {
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    connect(this, &QLineEdit::returnPressed, this, [this] {
      std::string line;
      try {
        line = eight_bit();
      } catch (const std::exception& error) {
        tell_frame_error(sheet_frame(entry_), error.what());
        return;
      }
      // Emptied first: the line's reply may take a while, and a line
      // typed meanwhile is the next one.
      clear();
      enter_line(entry_, line);
    });
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) &&
        event->modifiers() == Qt::NoModifier) {
      std::string line;
      try {
        line = eight_bit();
      } catch (const std::exception&) {
        line.clear();
      }
      if (const std::optional<std::string> shown =
              walk_line(entry_, event->key() == Qt::Key_Up, line)) {
        setText(QString::fromLatin1(shown->data(), static_cast<qsizetype>(shown->size())));
      }
      return;
    }
    QLineEdit::keyPressEvent(event);
  }

 private:
  std::string eight_bit() const {
    const QString line = text();
    return to_eight_bit(std::u16string_view(reinterpret_cast<const char16_t*>(line.utf16()),
                                            static_cast<std::size_t>(line.size())));
  }

  LineEntry& entry_;
};

}  // namespace

QLineEdit* make_line_entry_qt(LineEntry& entry) { return new LineEntryQt(entry); }

}  // namespace quorlin::toolkit
