#include "toolkit/qt/code_editor_qt.h"

#include <QPalette>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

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

}  // namespace

QPlainTextEdit* make_code_editor_qt(TextGadget& text, bool modified) {
  auto* native = new QPlainTextEdit;
  auto* editor = dynamic_cast<TextEditor*>(&text);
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
      const Caret place{static_cast<std::size_t>(caret.position()), line_text,
                        static_cast<std::size_t>(caret.block().position()), [native] {
                          QString all = native->document()->toRawText();
                          all.replace(QChar::ParagraphSeparator, u'\n');
                          return eight_bit_marked(
                              std::u16string_view(reinterpret_cast<const char16_t*>(all.utf16()),
                                                  static_cast<std::size_t>(all.size())));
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
  editor_.setWordWrapMode(has_long_line(text) ? QTextOption::WrapAnywhere
                                              : QTextOption::WrapAtWordBoundaryOrAnywhere);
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

void QtEditorView::set_marks(MarkKind kind, const std::vector<TextRange>& ranges) {
  (kind == MarkKind::kLine ? marks_.lines : marks_.pairs) = ranges;
  show_marks(editor_, marks_);
}

}  // namespace quorlin::toolkit
