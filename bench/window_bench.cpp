// Setting a 1 MiB reply on the result pane (Qt, offscreen) against
// QPlainTextEdit::setPlainText of the same text, both until the window has
// laid it out and painted it: once in 80-character lines, once in one line.

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/quorlin_frame.h"
#include "figure.h"
#include "toolkit/commands.h"
#include "toolkit/platform.h"

namespace {

constexpr std::size_t kReplySize = 1 << 20;

std::string reply_text(std::size_t line_length) {
  std::string text(kReplySize, ' ');
  for (std::size_t k = 0; k < text.size(); ++k) {
    text[k] = (k + 1) % (line_length + 1) == 0 ? '\n' : static_cast<char>('a' + k % 26);
  }
  return text;
}

// Milliseconds until the text is set and the event loop is idle again, the
// median of five runs.
double median_ms(const std::function<void()>& set) {
  std::vector<double> runs;
  for (int run = 0; run < 5; ++run) {
    QElapsedTimer timer;
    timer.start();
    set();
    QCoreApplication::processEvents();
    runs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  return quorlin::bench::median_of(runs);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const quorlin::toolkit::Platform platform(argc, argv);
  quorlin::app::QuorlinFrame frame;
  quorlin::toolkit::show_frame(frame);
  QPlainTextEdit plain;
  plain.resize(400, 120);
  plain.show();
  QCoreApplication::processEvents();

  for (const std::size_t line : {std::size_t{80}, kReplySize}) {
    const std::string text = reply_text(line);
    const QString native = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    const double ours =
        median_ms([&] { quorlin::toolkit::set_gadget_value(text, frame.result_pane()); });
    // With its default word wrap QPlainTextEdit needs minutes for one
    // 1 MiB line, so that floor breaks lines anywhere, as ours does then.
    plain.setWordWrapMode(line == 80 ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                     : QTextOption::WrapAnywhere);
    const double floor = median_ms([&] { plain.setPlainText(native); });
    quorlin::bench::report_figure(
        line == 80 ? "reply pane, 1 MiB in 80-character lines (vs QPlainTextEdit)"
                   : "reply pane, 1 MiB in one line (vs QPlainTextEdit breaking anywhere)",
        ours, floor, "ms", line == 80 ? 2.0 : 0);
  }
  return 0;
}
