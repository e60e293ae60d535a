// The input pane's colouring (Qt, offscreen): a paste of 1 MiB of CAOS in
// 80-character lines into the coloured pane against the same paste into a
// plain QPlainTextEdit, and a keystroke in the middle of that text,
// coloured again, against the 16 ms of one frame at 60 Hz.

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/quorlin_frame.h"
#include "figure.h"
#include "qt_timing.h"
#include "toolkit/commands.h"
#include "toolkit/platform.h"
#include "toolkit/qt/frame_manager_qt.h"

namespace {

using quorlin::bench::median_ms;

constexpr std::size_t kTextSize = 1 << 20;

// CAOS of every kind of token, in lines of 80 characters.
QString caos_text() {
  const std::string line =
      "doif va00 eq 1 outs \"hello\" setv va01 2.5 anim [1 2 3] endi * a note here";
  std::string text;
  while (text.size() < kTextSize) {
    std::string padded = line.substr(0, 79);
    padded.resize(79, ' ');
    text += padded + "\n";
  }
  text.resize(kTextSize);
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

void type_key(QWidget* editor) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, "x");
  QCoreApplication::sendEvent(editor, &press);
  QCoreApplication::sendEvent(editor, &release);
}

void caret_to_middle(QPlainTextEdit* editor) {
  QTextCursor caret = editor->textCursor();
  caret.setPosition(editor->document()->characterCount() / 2);
  editor->setTextCursor(caret);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const quorlin::toolkit::Platform platform(argc, argv);
  quorlin::app::QuorlinFrame frame;
  quorlin::toolkit::show_frame(frame);
  auto* manager = dynamic_cast<quorlin::toolkit::QtFrameManager*>(&frame.frame_manager());
  auto* pane = manager->window_of(frame)->findChild<QPlainTextEdit*>("text-editor");
  QPlainTextEdit plain;
  plain.resize(pane->size());
  plain.show();
  QCoreApplication::processEvents();

  const QString text = caos_text();
  const auto paste_into = [&text](QPlainTextEdit* editor) {
    return median_ms(
        3, [editor] { editor->clear(); }, [editor, &text] { editor->insertPlainText(text); });
  };
  // Alternately, so that neither gains from the other's warm caches.
  std::vector<double> coloured_runs;
  std::vector<double> uncoloured_runs;
  for (int round = 0; round < 5; ++round) {
    coloured_runs.push_back(paste_into(pane));
    uncoloured_runs.push_back(paste_into(&plain));
  }
  std::sort(coloured_runs.begin(), coloured_runs.end());
  std::sort(uncoloured_runs.begin(), uncoloured_runs.end());
  const double coloured = coloured_runs[2];
  const double uncoloured = uncoloured_runs[2];
  using quorlin::bench::report_figure;
  report_figure("input pane, a paste of 1 MiB of CAOS coloured (vs QPlainTextEdit uncoloured)",
                coloured, uncoloured, "ms", 1.5);

  const double keystroke = median_ms(
      21, [pane] { caret_to_middle(pane); }, [pane] { type_key(pane); });
  report_figure("input pane, a key typed in the middle of 1 MiB, coloured again (vs 16 ms)",
                keystroke, 16, "ms", 1.0);
  return 0;
}
