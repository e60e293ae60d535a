// The Windows input pane's colouring, under Wine: a paste of 1 MiB of CAOS
// in 80-character lines into the coloured pane against the same paste into
// the same pane without a colourer, and a key typed in the middle of that
// text, coloured again, against the 16 ms of one frame at 60 Hz.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/quorlin_frame.h"
#include "figure.h"
#include "toolkit/commands.h"
#include "toolkit/platform.h"
#include "windows/win_timing.h"

namespace {

using quorlin::bench::pump;

std::size_t kTextSize = 1 << 20;

std::wstring caos_text() {
  const std::wstring line =
      L"doif va00 eq 1 outs \"hello\" setv va01 2.5 anim [1 2 3] endi * a note here";
  std::wstring text;
  while (text.size() < kTextSize) {
    std::wstring padded = line.substr(0, 78);
    padded.resize(78, L' ');
    text += padded + L"\r\n";
  }
  text.resize(kTextSize);
  return text;
}

double median_ms(int runs, const std::function<void()>& before, const std::function<void()>& act) {
  return quorlin::bench::median_ms("colouring_bench_win", runs, before, act);
}

void to_clipboard(const std::wstring& text) {
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  std::memcpy(GlobalLock(memory), text.c_str(), bytes);
  GlobalUnlock(memory);
  OpenClipboard(nullptr);
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, memory);
  CloseClipboard();
}

// The input pane of a frame: its first rich edit.
HWND input_of(const std::string& title) {
  HWND frame = FindWindowW(L"QuorlinFrame", std::wstring(title.begin(), title.end()).c_str());
  return FindWindowExW(frame, nullptr, L"RICHEDIT50W", nullptr);
}

// A frame holding one editor without a colourer, the size of the main
// window's input pane.
class PlainFrame final : public quorlin::toolkit::SimpleFrame {
 public:
  PlainFrame() : SimpleFrame(options()) {}
  quorlin::toolkit::Sheet& editor() { return *frame_layout(); }

 private:
  static quorlin::toolkit::FrameOptions options() {
    quorlin::toolkit::FrameOptions made;
    made.title = "plain";
    made.width = 400;
    made.height = 120;
    made.layout = std::make_shared<quorlin::toolkit::TextEditor>();
    return made;
  }
};

// An empty pane for the next paste: the frame's own way to empty one, since
// Wine's rich edit takes minutes to delete a megabyte.
HWND emptied(quorlin::toolkit::Sheet& editor, const std::string& title) {
  editor.frame()->frame_manager().set_text(editor, "");
  return input_of(title);
}

}  // namespace

// Arguments, for trying: the text's size in KiB, and the rounds of pastes.
int main(int argc, char** argv) {
  if (argc > 1) {
    kTextSize = static_cast<std::size_t>(std::atoi(argv[1])) << 10;
  }
  const quorlin::toolkit::Platform platform(argc, argv);
  quorlin::app::QuorlinFrame frame;
  quorlin::toolkit::show_frame(frame);
  PlainFrame plain_frame;
  quorlin::toolkit::show_frame(plain_frame);
  pump();
  HWND coloured = input_of(quorlin::app::kWindowTitle);
  HWND plain = input_of("plain");
  if (coloured == nullptr || plain == nullptr) {
    std::fprintf(stderr, "colouring_bench_win: the panes were not found\n");
    return 1;
  }
  to_clipboard(caos_text());
  // One paste at a time into each, in turn, so that neither gains from
  // the other's warm caches: Wine's rich edit takes seconds for each.
  std::vector<double> coloured_runs;
  std::vector<double> plain_runs;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  for (int round = 0; round < rounds; ++round) {
    coloured_runs.push_back(median_ms(
        1, [&] { coloured = emptied(frame.input_pane(), quorlin::app::kWindowTitle); },
        [&] { SendMessageW(coloured, WM_PASTE, 0, 0); }));
    plain_runs.push_back(median_ms(
        1, [&] { plain = emptied(plain_frame.editor(), "plain"); },
        [&] { SendMessageW(plain, WM_PASTE, 0, 0); }));
  }
  using quorlin::bench::median_of;
  using quorlin::bench::report_figure;
  report_figure("Windows input pane, a paste of 1 MiB of CAOS coloured (vs uncoloured)",
                median_of(coloured_runs), median_of(plain_runs), "ms", 1.5);

  // One key into each pane in turn, so that both meet the same moments of
  // a shared machine.
  const auto middle = static_cast<LPARAM>(kTextSize / 2);
  const auto keystroke_in = [middle](HWND pane) {
    return median_ms(
        1,
        [pane, middle] {
          SetFocus(pane);
          SendMessageW(pane, EM_SETSEL, static_cast<WPARAM>(middle), middle);
        },
        [pane] {
          SendMessageW(pane, WM_KEYDOWN, 'X', 0);
          SendMessageW(pane, WM_CHAR, L'x', 0);
          SendMessageW(pane, WM_KEYUP, 'X', 0);
          UpdateWindow(pane);
        });
  };
  std::vector<double> coloured_keys;
  std::vector<double> plain_keys;
  for (int run = 0; run < 31; ++run) {
    coloured_keys.push_back(keystroke_in(coloured));
    plain_keys.push_back(keystroke_in(plain));
  }
  report_figure("Windows input pane, a key typed in the middle of 1 MiB, coloured again (vs 16 ms)",
                median_of(coloured_keys), 16, "ms", 1.0);
  report_figure("  for reference: the same key in the pane without colouring",
                median_of(plain_keys), 16, "ms", 0);
  return 0;
}
