// Drives quorlin.exe as a player would, through its real controls: finds
// the window by its title, types with WM_SETTEXT, clicks with BM_CLICK,
// reads the reply pane back, and answers the notices. Prints each check and
// a closing "N passed, N failed" line; exit 0 only when all passed.
// Usage: window_driver [--demo] QUORLIN_EXE (with quorlin-standin serving).
// With --demo it only injects outs "hello" and leaves the window open, for
// a screenshot.

#include <windows.h>

#include <richedit.h>

#include <cstdio>
#include <string>

namespace {

int passed = 0;
int failed = 0;

void check(bool ok, const std::string& what) {
  (ok ? passed : failed) += 1;
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  std::fflush(stdout);
}

// Sent, since GetWindowText does not read another process's controls.
std::wstring text_of(HWND control) {
  const auto length = static_cast<std::size_t>(SendMessageW(control, WM_GETTEXTLENGTH, 0, 0));
  std::wstring text(length + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(SendMessageW(control, WM_GETTEXT, static_cast<WPARAM>(text.size()),
                                            reinterpret_cast<LPARAM>(text.data()))));
  return text;
}

std::string narrow(const std::wstring& text) {
  std::string result;
  for (wchar_t c : text) {
    result += c < 0x80 ? static_cast<char>(c) : '?';
  }
  return result;
}

template <typename Find>
HWND wait_for(Find find, DWORD limit_ms) {
  const ULONGLONG deadline = GetTickCount64() + limit_ms;
  while (GetTickCount64() < deadline) {
    if (HWND found = find()) {
      return found;
    }
    Sleep(20);
  }
  return nullptr;
}

HWND child_button(HWND window, const wchar_t* label) {
  return FindWindowExW(window, nullptr, L"Button", label);
}

// A notice with this title: its message, after pressing OK on it.
std::wstring answer_notice(const wchar_t* title) {
  HWND notice = wait_for([&] { return FindWindowW(L"#32770", title); }, 10'000);
  if (notice == nullptr) {
    return L"(no notice)";
  }
  wchar_t message[4096] = {};
  GetDlgItemTextW(notice, 0xFFFF, message, 4096);
  SendMessageW(notice, WM_COMMAND, IDOK, 0);
  return message;
}

// Posted, not sent: the button handles a click only on its own thread.
bool click(HWND button) { return PostMessageW(button, BM_CLICK, 0, 0) != 0; }

// The pane's text once it is `expected`, or whatever it holds after the limit.
std::wstring wait_for_text(HWND control, const std::wstring& expected, DWORD limit_ms) {
  const ULONGLONG deadline = GetTickCount64() + limit_ms;
  std::wstring text = text_of(control);
  while (text != expected && GetTickCount64() < deadline) {
    Sleep(20);
    text = text_of(control);
  }
  return text;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const bool demo = argc == 3 && std::wstring(argv[1]) == L"--demo";
  if (argc != 2 && !demo) {
    std::fprintf(stderr, "usage: window_driver [--demo] QUORLIN_EXE\n");
    return 2;
  }
  argv += demo ? 1 : 0;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  std::wstring command = L"\"" + std::wstring(argv[1]) + L"\"";
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "window_driver: could not start quorlin.exe (error %lu)\n",
                 GetLastError());
    return 1;
  }

  const wchar_t* title = L"Quorlin for Creatures Adventures";
  HWND window = wait_for(
      [&]() -> HWND {
        HWND found = FindWindowW(L"QuorlinFrame", title);
        return found != nullptr && IsWindowVisible(found) &&
                       FindWindowExW(found, nullptr, L"RICHEDIT50W", nullptr) != nullptr
                   ? found
                   : nullptr;
      },
      20'000);
  check(window != nullptr, "the window titled \"Quorlin for Creatures Adventures\" appears");
  if (window == nullptr) {
    TerminateProcess(process.hProcess, 1);
    std::printf("%d passed, %d failed\n", passed, failed);
    return 1;
  }
  HWND input = FindWindowExW(window, nullptr, L"Edit", nullptr);
  HWND result = FindWindowExW(window, nullptr, L"RICHEDIT50W", nullptr);
  HWND inject = child_button(window, L"Inject");
  HWND about = child_button(window, L"About");
  check(input && result && inject && about,
        "it holds the editor, Inject, About and the reply pane");

  if (demo) {
    SetWindowTextW(input, L"outs \"hello\"");
    click(inject);
    const bool shown = wait_for_text(result, L"hello", 10'000) == L"hello";
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return shown ? 0 : 1;
  }

  RECT frame = {};
  GetWindowRect(window, &frame);
  check(frame.right - frame.left == 400 && frame.bottom - frame.top == 250,
        "it is 400 by 250 (" + std::to_string(frame.right - frame.left) + " by " +
            std::to_string(frame.bottom - frame.top) + ")");
  RECT input_place = {};
  RECT inject_place = {};
  RECT about_place = {};
  RECT result_place = {};
  GetWindowRect(input, &input_place);
  GetWindowRect(inject, &inject_place);
  GetWindowRect(about, &about_place);
  GetWindowRect(result, &result_place);
  check(input_place.bottom <= inject_place.top && inject_place.bottom <= result_place.top &&
            inject_place.right <= about_place.left,
        "editor on top, Inject then About in a row, reply pane below");

  const auto input_limit =
      static_cast<unsigned long long>(SendMessageW(input, EM_GETLIMITTEXT, 0, 0));
  const auto result_limit =
      static_cast<unsigned long long>(SendMessageW(result, EM_GETLIMITTEXT, 0, 0));
  check(input_limit >= 1'048'575,
        "the editor takes 1,048,575 characters (" + std::to_string(input_limit) + ")");
  check(result_limit >= 1'048'575,
        "the reply pane takes 1,048,575 characters (" + std::to_string(result_limit) + ")");

  struct Case {
    const wchar_t* command;
    const wchar_t* reply;
  };
  const Case cases[] = {
      {L"outs \"hello\"", L"hello"},
      {L"setv va00 6 mulv va00 7 outv va00", L"42"},
      {L"outs \"<b>x</b> 1 < 2\"", L"<b>x</b> 1 < 2"},
      {L"outs \"{\\\\rtf1\\\\ansi bold}\"", L"{\\rtf1\\ansi bold}"},
      {L"outs \"caf\u00e9 \u00ff\"", L"caf\u00e9 \u00ff"},
  };
  for (const Case& c : cases) {
    SetWindowTextW(input, c.command);
    const bool clicked = click(inject);
    const std::wstring shown = wait_for_text(result, c.reply, 10'000);

    check(clicked && shown == c.reply, "Inject " + narrow(c.command) + " shows " + narrow(c.reply) +
                                           " (shown: " + narrow(shown) + ")");
  }

  click(about);
  const std::wstring about_text = answer_notice(L"Creatures Adventures Quorlin");
  check(about_text.rfind(L"Version 1.1\n", 0) == 0 || about_text.rfind(L"Version 1.1\r\n", 0) == 0,
        "About shows the version notice (" + narrow(about_text.substr(0, 11)) + ")");
  check(text_of(result) == cases[std::size(cases) - 1].reply, "About changes no pane");

  SetWindowTextW(input, L"outs \"\u4e2d\"");
  click(inject);
  const std::wstring refusal = answer_notice(title);
  check(refusal.find(L"U+4E2D at line 1, column 7") != std::wstring::npos,
        "a character above 255 is refused with a notice (" + narrow(refusal.substr(0, 60)) + ")");
  check(text_of(result) == cases[std::size(cases) - 1].reply, "the reply pane keeps what it held");
  SetWindowTextW(input, L"outv 7");
  check(click(inject) && wait_for_text(result, L"7", 10'000) == L"7",
        "the window is still usable afterwards");

  PostMessageW(window, WM_CLOSE, 0, 0);
  const bool ended = WaitForSingleObject(process.hProcess, 10'000) == WAIT_OBJECT_0;
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  check(ended && code == 0,
        "closing the window ends the program (exit " + std::to_string(code) + ")");
  if (!ended) {
    TerminateProcess(process.hProcess, 1);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
