// The Win32 panes with 1 MiB of text, under Wine: the reply pane set
// through the toolkit against a bare rich edit control at its fastest
// (no word wrap, redraw off, no undo), the same text streamed in the same
// run, each until it is painted. The input pane gets the same text pasted,
// for reference. Both shapes: 80-character lines, and one line.

#include <windows.h>
// Needs windows.h first.
#include <richedit.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/quorlin_frame.h"
#include "figure.h"
#include "toolkit/commands.h"
#include "toolkit/platform.h"

namespace {

// 1 MiB, unless a smaller size in KiB is given, to look into one step.
std::size_t g_reply_size = 1 << 20;

std::string reply_text(std::size_t line_length) {
  std::string text(g_reply_size, ' ');
  for (std::size_t k = 0; k < text.size(); ++k) {
    text[k] = (k + 1) % (line_length + 1) == 0 ? '\n' : static_cast<char>('a' + k % 26);
  }
  return text;
}

void pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Milliseconds until the text is set and every window has painted, the
// median of five runs.
double median_ms(const std::function<void()>& set) {
  std::vector<double> runs;
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  for (int run = 0; run < 5; ++run) {
    LARGE_INTEGER start;
    LARGE_INTEGER end;
    QueryPerformanceCounter(&start);
    set();
    pump();
    QueryPerformanceCounter(&end);
    runs.push_back(static_cast<double>(end.QuadPart - start.QuadPart) * 1000.0 /
                   static_cast<double>(frequency.QuadPart));
  }
  std::fprintf(stderr, "pane_bench: runs of %.0f, %.0f, %.0f, %.0f and %.0f ms\n", runs[0], runs[1],
               runs[2], runs[3], runs[4]);
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

struct Source {
  const wchar_t* text;
  std::size_t bytes_left;
};

DWORD CALLBACK give(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* given) {
  auto* source = reinterpret_cast<Source*>(cookie);
  const std::size_t count = std::min(source->bytes_left, static_cast<std::size_t>(wanted));
  std::memcpy(buffer, source->text, count);
  source->text += count / sizeof(wchar_t);
  source->bytes_left -= count;
  *given = static_cast<LONG>(count);
  return 0;
}

// The floor: a bare rich edit in a window of the pane's size.
class BareRichEdit {
 public:
  BareRichEdit() {
    LoadLibraryW(L"Msftedit.dll");
    frame_ = CreateWindowExW(0, L"STATIC", L"floor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640,
                             480, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  ~BareRichEdit() { DestroyWindow(frame_); }

  // A fresh control each time: emptying one that holds many lines costs
  // the rich edit far more than making a new one.
  void set(const std::wstring& text) {
    if (control_ != nullptr) {
      DestroyWindow(control_);
    }
    control_ =
        CreateWindowExW(0, MSFTEDIT_CLASS, L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE,
                        8, 8, 600, 300, frame_, nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(control_, EM_SETTEXTMODE, TM_PLAINTEXT, 0);
    SendMessageW(control_, EM_EXLIMITTEXT, 0, 64 << 20);
    SendMessageW(control_, EM_SETUNDOLIMIT, 0, 0);
    SendMessageW(control_, EM_SETTARGETDEVICE, 0, 1);
    SendMessageW(control_, WM_SETREDRAW, FALSE, 0);
    Source source{text.data(), text.size() * sizeof(wchar_t)};
    EDITSTREAM stream = {};
    stream.dwCookie = reinterpret_cast<DWORD_PTR>(&source);
    stream.pfnCallback = give;
    SendMessageW(control_, EM_STREAMIN, SF_TEXT | SF_UNICODE, reinterpret_cast<LPARAM>(&stream));
    SendMessageW(control_, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(control_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  }

 private:
  HWND frame_ = nullptr;
  HWND control_ = nullptr;
};

std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// A paste, as the user makes it: the text on the clipboard, then WM_PASTE
// to the focused pane, emptied first as the window empties it. A large
// pane is emptied by a new control in its place, which takes its focus, so
// `pane` follows it.
void paste(quorlin::toolkit::Sheet& sheet, HWND& pane, const std::wstring& text) {
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  std::memcpy(GlobalLock(memory), text.c_str(), bytes);
  GlobalUnlock(memory);
  OpenClipboard(nullptr);
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, memory);
  CloseClipboard();
  SetFocus(pane);
  quorlin::toolkit::set_gadget_value("", sheet);
  pane = GetFocus();
  SendMessageW(pane, WM_PASTE, 0, 0);
  RedrawWindow(pane, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  // Line ends are one character in the control, two in the text.
  if (pane == nullptr ||
      static_cast<std::size_t>(GetWindowTextLengthW(pane)) + text.size() / 40 < text.size()) {
    std::fprintf(stderr, "pane_bench: the paste did not reach the input pane whole\n");
    std::exit(1);
  }
}

HWND focused_after(HWND frame) {
  SetForegroundWindow(frame);
  pump();
  return GetFocus();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    g_reply_size = static_cast<std::size_t>(std::atoi(argv[1])) << 10;
  }
  const quorlin::toolkit::Platform platform(argc, argv);
  quorlin::app::QuorlinFrame frame;
  quorlin::toolkit::show_frame(frame);
  pump();
  // The window gives its input pane the focus when it is shown.
  HWND input = focused_after(GetActiveWindow());
  BareRichEdit floor;
  pump();

  for (const std::size_t line : {std::size_t{80}, g_reply_size}) {
    const std::string text = reply_text(line);
    const std::wstring native = wide(text);
    const double ours =
        median_ms([&] { quorlin::toolkit::set_gadget_value(text, frame.result_pane()); });
    const double bare = median_ms([&] { floor.set(native); });
    const std::string shape = line == 80 ? "1 MiB in 80-character lines" : "1 MiB in one line";
    quorlin::bench::report_figure("Windows reply pane, " + shape + " (vs a bare rich edit)", ours,
                                  bare, "ms", 1.5);
    if (input != nullptr) {
      const double pasted = median_ms([&] { paste(frame.input_pane(), input, native); });
      quorlin::bench::report_figure(
          "Windows input pane, paste of " + shape + " (vs the reply pane)", pasted, ours, "ms", 0);
    }
  }
  return 0;
}
