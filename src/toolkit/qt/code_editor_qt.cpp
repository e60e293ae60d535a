#include "toolkit/qt/code_editor_qt.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QWheelEvent>

#include <algorithm>

#include "toolkit/qt/text_styles_qt.h"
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

QString native_of(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Both kinds as the editor's extra selections: a line in a tint across the
// whole width, a pair's words in the palette's highlight, lighter.
void show_marks(QPlainTextEdit& native, const EditorMarks& marks) {
  const std::vector<TextRange>& lines = marks.lines;
  const std::vector<TextRange>& pairs = marks.pairs;
  const int last = native.document()->characterCount() - 1;
  const auto clamp = [last](std::size_t offset) {
    return static_cast<int>(std::min(offset, static_cast<std::size_t>(last)));
  };
  QList<QTextEdit::ExtraSelection> selections;
  for (const TextRange& range : lines) {
    QTextEdit::ExtraSelection line;
    line.cursor = QTextCursor(native.document());
    line.cursor.setPosition(clamp(range.begin));
    QColor tint = native.palette().color(QPalette::Highlight);
    tint.setAlpha(60);
    line.format.setBackground(tint);
    line.format.setProperty(QTextFormat::FullWidthSelection, true);
    selections.append(line);
  }
  for (const TextRange& range : pairs) {
    QTextEdit::ExtraSelection word;
    word.cursor = QTextCursor(native.document());
    word.cursor.setPosition(clamp(range.begin));
    word.cursor.setPosition(clamp(range.end), QTextCursor::KeepAnchor);
    QColor tint = native.palette().color(QPalette::Highlight);
    tint.setAlpha(110);
    word.format.setBackground(tint);
    word.format.setFontUnderline(true);
    selections.append(word);
  }
  native.setExtraSelections(selections);
}

// A plain-text editor that may have a gutter of line numbers, keeps a
// line's indentation on Enter, and counts its zoom so that it can go back.
class CodeEditQt final : public QPlainTextEdit {
 public:
  explicit CodeEditQt(bool code) : code_(code) {
    if (!code_) {
      return;
    }
    gutter_ = new Gutter(this);
    gutter_->setObjectName("gutter");
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { fit_gutter(); });
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& area, int down) {
      if (down != 0) {
        gutter_->scroll(0, down);
      } else {
        gutter_->update(0, area.y(), gutter_->width(), area.height());
      }
    });
    fit_gutter();
  }

  void zoom_by(int step) {
    const int to = step == 0 ? 0 : std::clamp(zoom_ + step, -8, 20);
    zoomIn(to - zoom_);
    zoom_ = to;
    fit_gutter();
  }

  int gutter_width() const {
    int digits = 1;
    for (int count = std::max(1, blockCount()); count >= 10; count /= 10) {
      ++digits;
    }
    return 10 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(digits, 3);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QPlainTextEdit::resizeEvent(event);
    if (gutter_ != nullptr) {
      const QRect inside = contentsRect();
      gutter_->setGeometry(QRect(inside.left(), inside.top(), gutter_width(), inside.height()));
    }
  }

  void keyPressEvent(QKeyEvent* event) override {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (code_ && enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        !isReadOnly()) {
      // The new line begins where the one before began.
      QTextCursor caret = textCursor();
      const QString line = caret.block().text().left(caret.positionInBlock());
      qsizetype indent = 0;
      while (indent < line.size() && (line[indent] == u' ' || line[indent] == u'\t')) {
        ++indent;
      }
      caret.insertText(QStringLiteral("\n") + line.left(indent));
      setTextCursor(caret);
      ensureCursorVisible();
      return;
    }
    QPlainTextEdit::keyPressEvent(event);
  }

  void wheelEvent(QWheelEvent* event) override {
    if ((event->modifiers() & Qt::ControlModifier) != 0) {
      const int notches = event->angleDelta().y() / 120;
      if (notches != 0) {
        zoom_by(notches);
      }
      event->accept();
      return;
    }
    QPlainTextEdit::wheelEvent(event);
  }

 private:
  class Gutter final : public QWidget {
   public:
    explicit Gutter(CodeEditQt* editor) : QWidget(editor), editor_(editor) {}
    QSize sizeHint() const override { return {editor_->gutter_width(), 0}; }

   protected:
    void paintEvent(QPaintEvent* event) override { editor_->paint_gutter(*this, event->rect()); }

   private:
    CodeEditQt* editor_;
  };

  void fit_gutter() {
    if (gutter_ != nullptr) {
      setViewportMargins(gutter_width(), 0, 0, 0);
      const QRect inside = contentsRect();
      gutter_->setGeometry(QRect(inside.left(), inside.top(), gutter_width(), inside.height()));
    }
  }

  // The numbers of the lines in view only, however long the text.
  void paint_gutter(QWidget& gutter, const QRect& area) {
    QPainter painter(&gutter);
    painter.fillRect(area, palette().color(QPalette::AlternateBase));
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.setFont(font());
    QTextBlock block = firstVisibleBlock();
    int number = block.blockNumber() + 1;
    auto top = static_cast<int>(blockBoundingGeometry(block).translated(contentOffset()).top());
    auto bottom = top + static_cast<int>(blockBoundingRect(block).height());
    while (block.isValid() && top <= area.bottom()) {
      if (block.isVisible() && bottom >= area.top()) {
        painter.drawText(0, top, gutter.width() - 5, fontMetrics().height(), Qt::AlignRight,
                         QString::number(number));
      }
      block = block.next();
      top = bottom;
      bottom = top + static_cast<int>(blockBoundingRect(block).height());
      ++number;
    }
  }

  bool code_;
  Gutter* gutter_ = nullptr;
  int zoom_ = 0;
};

}  // namespace

void zoom_code_editor_qt(QPlainTextEdit& editor, int step) {
  if (auto* code = dynamic_cast<CodeEditQt*>(&editor)) {
    code->zoom_by(step);
  }
}

void clear_line_marks_on_change(QPlainTextEdit& native, EditorMarks& marks) {
  QObject::connect(native.document(), &QTextDocument::contentsChange, &native,
                   [&native, &marks](int, int removed, int added) {
                     // An error's mark is true of the text it was made for.
                     if ((removed != 0 || added != 0) && !marks.lines.empty()) {
                       marks.lines.clear();
                       show_marks(native, marks);
                     }
                   });
}

QPlainTextEdit* make_code_editor_qt(TextGadget& text, bool modified) {
  auto* editor = dynamic_cast<TextEditor*>(&text);
  auto* native = new CodeEditQt(editor != nullptr);
  if (editor != nullptr) {
    // Columns line up and a line is a line, as in every editor of code.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setStyleHint(QFont::Monospace);
    native->setFont(fixed);
    native->setLineWrapMode(QPlainTextEdit::NoWrap);
  } else {
    // A reply or a log only grows or is replaced; nothing to take back.
    native->setUndoRedoEnabled(false);
  }
  if (editor != nullptr && editor->colourer()) {
    const bool dark = native->palette().color(QPalette::Base).lightness() < 128;
    // Owned by the widget.
    new EditorColouring(native, editor->colourer(), dark);
  }
  native->setPlainText(native_of(text.stored_text()));
  native->document()->setModified(modified);
  if (editor != nullptr && editor->caret_moved()) {
    QObject::connect(native, &QPlainTextEdit::cursorPositionChanged, [editor, native] {
      const QTextCursor caret = native->textCursor();
      const QString line = caret.block().text();
      const std::string line_text = eight_bit_marked(std::u16string_view(
          reinterpret_cast<const char16_t*>(line.utf16()), static_cast<std::size_t>(line.size())));
      const Caret place{
          static_cast<std::size_t>(caret.position()), line_text,
          static_cast<std::size_t>(caret.block().position()),
          [native](std::size_t begin, std::size_t end) {
            const auto last = static_cast<std::size_t>(native->document()->characterCount() - 1);
            QTextCursor part(native->document());
            part.setPosition(static_cast<int>(std::min(begin, last)));
            part.setPosition(static_cast<int>(std::clamp(end, std::min(begin, last), last)),
                             QTextCursor::KeepAnchor);
            QString shown = part.selectedText();
            shown.replace(QChar::ParagraphSeparator, u'\n');
            return eight_bit_marked(
                std::u16string_view(reinterpret_cast<const char16_t*>(shown.utf16()),
                                    static_cast<std::size_t>(shown.size())));
          }};
      editor->caret_moved()(*editor, place);
    });
  }
  if (editor != nullptr && editor->modified_changed()) {
    QObject::connect(native->document(), &QTextDocument::modificationChanged,
                     [editor] { editor->modified_changed()(*editor); });
  }
  return native;
}

std::string QtEditorView::text() { return eight_bit_of(*editor_.document()); }

void QtEditorView::set_text(std::string_view text) {
  // Qt breaks a long line at word boundaries in quadratic time (a 64 KiB
  // line: 0.9 s, 1 MiB: minutes); anywhere, in linear time.
  if (editor_.lineWrapMode() != QPlainTextEdit::NoWrap) {
    editor_.setWordWrapMode(has_long_line(text) ? QTextOption::WrapAnywhere
                                                : QTextOption::WrapAtWordBoundaryOrAnywhere);
  }
  if (!undoable_) {
    editor_.setPlainText(native_of(text));
  } else {
    // In one step that Ctrl+Z takes back, as setPlainText cannot be.
    QTextCursor all(editor_.document());
    all.beginEditBlock();
    all.select(QTextCursor::Document);
    all.insertText(native_of(text));
    all.endEditBlock();
  }
  editor_.document()->setModified(true);
}

bool QtEditorView::modified() { return editor_.document()->isModified(); }

void QtEditorView::set_modified(bool modified) { editor_.document()->setModified(modified); }

void QtEditorView::set_caret(std::size_t offset) {
  QTextCursor caret = editor_.textCursor();
  caret.setPosition(static_cast<int>(
      std::min(offset, static_cast<std::size_t>(editor_.document()->characterCount() - 1))));
  editor_.setTextCursor(caret);
  editor_.ensureCursorVisible();
  editor_.setFocus();
}

void QtEditorView::select(TextRange range) {
  const auto last = static_cast<std::size_t>(editor_.document()->characterCount() - 1);
  QTextCursor selection = editor_.textCursor();
  selection.setPosition(static_cast<int>(std::min(range.begin, last)));
  selection.setPosition(static_cast<int>(std::min(range.end, last)), QTextCursor::KeepAnchor);
  editor_.setTextCursor(selection);
  editor_.ensureCursorVisible();
  editor_.setFocus();
}

TextRange QtEditorView::selection() {
  const QTextCursor caret = editor_.textCursor();
  return {static_cast<std::size_t>(caret.selectionStart()),
          static_cast<std::size_t>(caret.selectionEnd())};
}

void QtEditorView::replace(TextRange range, std::string_view text) {
  const auto last = static_cast<std::size_t>(editor_.document()->characterCount() - 1);
  QTextCursor part(editor_.document());
  part.setPosition(static_cast<int>(std::min(range.begin, last)));
  part.setPosition(static_cast<int>(std::clamp(range.end, std::min(range.begin, last), last)),
                   QTextCursor::KeepAnchor);
  part.insertText(native_of(text));
  editor_.setTextCursor(part);
  editor_.ensureCursorVisible();
}

void QtEditorView::append(std::string_view text) {
  QScrollBar* bar = editor_.verticalScrollBar();
  const bool at_end = bar->value() == bar->maximum();
  // Broken anywhere from the first long line on, as set_text breaks one.
  if (has_long_line(text)) {
    editor_.setWordWrapMode(QTextOption::WrapAnywhere);
  }
  QTextCursor end(editor_.document());
  end.movePosition(QTextCursor::End);
  end.insertText(native_of(text));
  if (at_end) {
    bar->setValue(bar->maximum());
  }
}

void QtEditorView::zoom(int step) { zoom_code_editor_qt(editor_, step); }

void QtEditorView::set_marks(MarkKind kind, const std::vector<TextRange>& ranges) {
  (kind == MarkKind::kLine ? marks_.lines : marks_.pairs) = ranges;
  show_marks(editor_, marks_);
}

}  // namespace quorlin::toolkit
