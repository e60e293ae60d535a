#include "toolkit/qt/text_styles_qt.h"

#include <QColor>
#include <QEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

#include "toolkit/text_codec.h"
#include "toolkit/text_looks.h"

namespace quorlin::toolkit {
namespace {

// Which start state and text a block's formats were made for.
class Coloured final : public QTextBlockUserData {
 public:
  Coloured(int revision, int state) : revision_(revision), state_(state) {}
  bool holds(int revision, int state) const { return revision_ == revision && state_ == state; }

 private:
  int revision_;
  int state_;
};

int state_before(const QTextBlock& block) {
  const QTextBlock previous = block.previous();
  return previous.isValid() ? std::max(0, previous.userState()) : 0;
}

}  // namespace

QTextCharFormat format_of(TextStyle style, bool dark) {
  const TextLook look = text_look(style);
  QTextCharFormat format;
  const QColor colour(QRgb(dark ? look.dark : look.light));
  if (look.coloured) {
    format.setForeground(colour);
  }
  if (look.bold) {
    format.setFontWeight(QFont::Bold);
  }
  if (look.italic) {
    format.setFontItalic(true);
  }
  if (look.wavy) {
    format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    format.setUnderlineColor(colour);
  }
  return format;
}

EditorColouring::EditorColouring(QPlainTextEdit* editor, LineColourer colourer, bool dark)
    : QObject(editor), editor_(editor), colourer_(std::move(colourer)) {
  for (int k = 0; k < 8; ++k) {
    formats_[k] = format_of(static_cast<TextStyle>(k), dark);
    plain_[k] = formats_[k] == QTextCharFormat();
  }
  QObject::connect(editor->document(), &QTextDocument::contentsChange,
                   [this](int position, int, int added) { restate(position, added); });
  editor->viewport()->installEventFilter(this);
}

bool EditorColouring::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Paint && !colouring_) {
    colouring_ = true;
    colour_visible();
    colouring_ = false;
  }
  return QObject::eventFilter(watched, event);
}

int EditorColouring::colour_line(const QTextBlock& block, int state) {
  const QString text = block.text();
  line_.resize(static_cast<std::size_t>(text.size()));
  const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
  for (std::size_t k = 0; k < line_.size(); ++k) {
    line_[k] = units[k] > 0xFF ? kNoEightBitCode : static_cast<char>(units[k]);
  }
  spans_.clear();
  return colourer_(line_, state, spans_);
}

// From the first changed line, until a line after the change ends in the
// state it ended in before.
void EditorColouring::restate(int position, int added) {
  QTextDocument* document = editor_->document();
  const QTextBlock last_changed = document->findBlock(position + added);
  QTextBlock block = document->findBlock(position);
  int state = state_before(block);
  bool past = false;
  for (; block.isValid(); block = block.next()) {
    const int after = colour_line(block, state);
    if (past && after == block.userState()) {
      break;
    }
    past = past || block == last_changed;
    block.setUserState(after);
    state = after;
  }
}

void EditorColouring::colour_visible() {
  const int height = editor_->viewport()->height();
  for (QTextBlock block = editor_->cursorForPosition(QPoint(0, 0)).block(); block.isValid();
       block = block.next()) {
    colour(block);
    if (editor_->cursorRect(QTextCursor(block)).top() > height) {
      break;
    }
  }
}

void EditorColouring::colour(const QTextBlock& block) {
  const int state = state_before(block);
  if (const auto* made = static_cast<const Coloured*>(block.userData());
      made != nullptr && made->holds(block.revision(), state)) {
    return;
  }
  colour_line(block, state);
  QList<QTextLayout::FormatRange> ranges;
  for (const StyledSpan& span : spans_) {
    if (!plain_[static_cast<int>(span.style)]) {
      ranges.append({static_cast<int>(span.range.begin),
                     static_cast<int>(span.range.end - span.range.begin),
                     formats_[static_cast<int>(span.style)]});
    }
  }
  QTextBlock target = block;
  target.setUserData(new Coloured(block.revision(), state));
  target.layout()->setFormats(ranges);
  // Bold and italic change the line's widths: lay it out again.
  editor_->document()->markContentsDirty(block.position(), block.length());
}

}  // namespace quorlin::toolkit
