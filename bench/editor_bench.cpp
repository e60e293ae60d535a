// The input pane at 10 MB (Qt, offscreen): opening the text against a
// plain QPlainTextEdit's setPlainText, and a key typed, a caret moved, and
// a caret moved onto a doif whose endi is 10 MB on, each against the 16 ms
// of one frame at 60 Hz.

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>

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

constexpr std::size_t kTextSize = 10 * 1000 * 1000;

// CAOS of every kind of token in 80-character lines, a doif on the first
// line whose endi is on the last.
std::string caos_text() {
  const std::string line =
      "outv va00 outs \"hello\" setv va01 2.5 anim [1 2 3] * a note here, and more of it";
  std::string text = "doif va00 eq 1\n";
  while (text.size() < kTextSize) {
    std::string padded = line.substr(0, 79);
    padded.resize(79, ' ');
    text += padded + "\n";
  }
  return text + "endi\n";
}

void press(QWidget* editor, Qt::Key key, const QString& text = {}) {
  QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
  QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(editor, &down);
  QCoreApplication::sendEvent(editor, &up);
}

void caret_to(QPlainTextEdit* editor, int position) {
  QTextCursor caret = editor->textCursor();
  caret.setPosition(position);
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

  const std::string text = caos_text();
  const QString native = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  std::vector<double> opened;
  std::vector<double> plain_opened;
  for (int round = 0; round < 3; ++round) {
    opened.push_back(median_ms(
        1, [&] { quorlin::toolkit::set_gadget_value("", frame.input_pane()); },
        [&] { quorlin::toolkit::set_gadget_value(text, frame.input_pane()); }));
    plain_opened.push_back(median_ms(
        1, [&] { plain.clear(); }, [&] { plain.setPlainText(native); }));
  }
  using quorlin::bench::median_of;
  using quorlin::bench::report_figure;
  report_figure("input pane, 10 MB of CAOS opened (vs QPlainTextEdit setPlainText)",
                median_of(opened), median_of(plain_opened), "ms", 1.5);

  const int middle = static_cast<int>(text.size() / 2);
  report_figure("input pane, a key typed in the middle of 10 MB (vs 16 ms)",
                median_ms(
                    21, [&] { caret_to(pane, middle); }, [&] { press(pane, Qt::Key_X, "x"); }),
                16, "ms", 1.0);
  report_figure("input pane, a caret moved down in the middle of 10 MB (vs 16 ms)",
                median_ms(
                    21, [&] { caret_to(pane, middle); }, [&] { press(pane, Qt::Key_Down); }),
                16, "ms", 1.0);
  // Its endi lies far past the bound that the pair marks look within.
  report_figure("input pane, the caret moved onto a doif whose endi is 10 MB on (vs 16 ms)",
                median_ms(
                    21, [&] { caret_to(pane, 20); }, [&] { caret_to(pane, 2); }),
                16, "ms", 1.0);
  return 0;
}
