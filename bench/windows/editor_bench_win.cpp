// The Windows input pane at 10 MB, under Wine: opening the text against
// three times what Qt takes for it (given as the first argument, in ms),
// and a key typed and a caret moved in the middle, each against the 16 ms
// of one frame at 60 Hz. A second argument sets the size in KB, for trying.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/quorlin_frame.h"
#include "figure.h"
#include "toolkit/commands.h"
#include "toolkit/platform.h"
#include "windows/win_timing.h"

namespace {

using quorlin::bench::pump;

std::size_t kTextSize = 10 * 1000 * 1000;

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

double median_ms(int runs, const std::function<void()>& before, const std::function<void()>& act) {
  return quorlin::bench::median_ms("editor_bench_win", runs, before, act);
}

void key(HWND pane, WPARAM code, wchar_t typed) {
  SendMessageW(pane, WM_KEYDOWN, code, 0);
  if (typed != 0) {
    SendMessageW(pane, WM_CHAR, typed, 0);
  }
  SendMessageW(pane, WM_KEYUP, code, 0);
}

}  // namespace

int main(int argc, char** argv) {
  const double qt_ms = argc > 1 ? std::atof(argv[1]) : 0;
  if (argc > 2) {
    kTextSize = static_cast<std::size_t>(std::atoi(argv[2])) * 1000;
  }
  const quorlin::toolkit::Platform platform(argc, argv);
  quorlin::app::QuorlinFrame frame;
  quorlin::toolkit::show_frame(frame);
  pump();
  const std::string text = caos_text();
  const double opened = median_ms(
      1, [] {}, [&] { quorlin::toolkit::set_gadget_value(text, frame.input_pane()); });
  using quorlin::bench::report_figure;
  if (qt_ms > 0) {
    report_figure("Windows input pane, 10 MB of CAOS opened (vs Qt's time for it)", opened, qt_ms,
                  "ms", 3.0);
  }
  HWND pane =
      FindWindowExW(FindWindowW(L"QuorlinFrame", nullptr), nullptr, L"RICHEDIT50W", nullptr);
  const auto middle = static_cast<LPARAM>(text.size() / 2);
  const auto to_middle = [pane, middle] {
    SetFocus(pane);
    SendMessageW(pane, EM_SETSEL, static_cast<WPARAM>(middle), middle);
  };
  report_figure("Windows input pane, a key typed in the middle of 10 MB (vs 16 ms)",
                median_ms(5, to_middle, [pane] { key(pane, 'X', L'x'); }), 16, "ms", 1.0);
  report_figure("Windows input pane, a caret moved down in the middle of 10 MB (vs 16 ms)",
                median_ms(5, to_middle, [pane] { key(pane, VK_DOWN, 0); }), 16, "ms", 1.0);
  return 0;
}
