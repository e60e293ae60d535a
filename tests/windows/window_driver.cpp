// Drives quorlin.exe as a player would, through its real controls: finds
// the window by its title, types with WM_SETTEXT, clicks with BM_CLICK,
// reads the reply pane back, and answers the notices. Prints each check and
// a closing "N passed, N failed" line; exit 0 only when all passed.
// Usage: window_driver [MODE] QUORLIN_EXE (with quorlin-standin serving).
// With --demo it only injects outs "hello" and leaves the window open, for
// a screenshot; with --waiting (the stand-in answering 3 s late) it checks
// the window during a wait; with --silent (a stand-in that never answers)
// it checks the no-answer notice.

#include <windows.h>

#include <richedit.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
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

// A notice with this title: its message, after pressing OK on it; and
// whether `owner` owned it.
std::wstring answer_notice(const wchar_t* title, HWND owner = nullptr, bool* owned = nullptr,
                           DWORD limit_ms = 10'000) {
  HWND notice = wait_for([&] { return FindWindowW(L"#32770", title); }, limit_ms);
  if (notice == nullptr) {
    return L"(no notice)";
  }
  if (owned != nullptr) {
    *owned = GetWindow(notice, GW_OWNER) == owner;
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

// Whether the window's thread answers a message sent to it within 100 ms.
bool answers_at_once(HWND window) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 100, &result) != 0;
}

HWND focus_of(HWND window) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
  return info.hwndFocus;
}

void key(WORD code, bool up) {
  INPUT input = {};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = code;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &input, sizeof input);
}

// Chooses an item as a person does from the keyboard: Alt and the menu's
// letter, then the item's letter. (Wine keeps a menu in its own process,
// so another cannot read it.)
void choose_by_letters(HWND window, WORD menu, WORD item) {
  SetForegroundWindow(window);
  Sleep(100);
  key(VK_MENU, false);
  key(menu, false);
  key(menu, true);
  key(VK_MENU, true);
  Sleep(200);
  key(item, false);
  key(item, true);
}

// Waits until the control's text holds `part`.
bool wait_for_part(HWND control, const std::wstring& part, DWORD limit_ms) {
  const ULONGLONG deadline = GetTickCount64() + limit_ms;
  while (text_of(control).find(part) == std::wstring::npos) {
    if (GetTickCount64() >= deadline) {
      return false;
    }
    Sleep(20);
  }
  return true;
}

void press_ctrl_enter(HWND window) {
  SetForegroundWindow(window);
  Sleep(100);
  key(VK_CONTROL, false);
  key(VK_RETURN, false);
  key(VK_RETURN, true);
  key(VK_CONTROL, true);
}

const wchar_t* const kTitle = L"Quorlin for Creatures Adventures";

// The rich edit ends its lines with CR; the reply's end with LF.
std::wstring with_line_feeds(const std::wstring& text) {
  std::wstring result;
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] == L'\r') {
      result += L'\n';
      if (k + 1 < text.size() && text[k + 1] == L'\n') {
        ++k;
      }
    } else {
      result += text[k];
    }
  }
  return result;
}

// Both panes are rich edits: the input pane first, then the reply pane.
HWND input_pane(HWND window) { return FindWindowExW(window, nullptr, L"RICHEDIT50W", nullptr); }
HWND reply_pane(HWND window) {
  return FindWindowExW(window, input_pane(window), L"RICHEDIT50W", nullptr);
}

// What the message strip shows; nothing while it is hidden.
std::wstring strip_text(HWND window) {
  HWND strip = FindWindowExW(window, nullptr, L"Static", nullptr);
  return strip != nullptr && IsWindowVisible(strip) ? text_of(strip) : std::wstring();
}

// The strip's message once it shows one, or nothing after the limit.
std::wstring wait_for_strip(HWND window, DWORD limit_ms) {
  const ULONGLONG deadline = GetTickCount64() + limit_ms;
  std::wstring text = strip_text(window);
  while (text.empty() && GetTickCount64() < deadline) {
    Sleep(20);
    text = strip_text(window);
  }
  return text;
}

// The character format at [begin, end) of a rich edit in another process,
// read through memory of that process, since EM_GETCHARFORMAT carries a
// pointer that no process but the control's may use.
CHARFORMAT2W format_at(HWND control, LONG begin, LONG end) {
  DWORD id = 0;
  GetWindowThreadProcessId(control, &id);
  HANDLE process =
      OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, id);
  CHARFORMAT2W format = {};
  format.cbSize = sizeof format;
  void* remote = VirtualAllocEx(process, nullptr, sizeof format, MEM_COMMIT, PAGE_READWRITE);
  WriteProcessMemory(process, remote, &format, sizeof format, nullptr);
  SendMessageW(control, EM_SETSEL, static_cast<WPARAM>(begin), end);
  SendMessageW(control, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(remote));
  ReadProcessMemory(process, remote, &format, sizeof format, nullptr);
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  return format;
}

// The one colour of [begin, end), or kMixed when it has more than one.
constexpr COLORREF kMixed = 0xFFFFFFFF;
COLORREF colour_at(HWND control, LONG begin, LONG end) {
  const CHARFORMAT2W format = format_at(control, begin, end);
  return (format.dwMask & CFM_COLOR) != 0 ? format.crTextColor : kMixed;
}

// Types `keys` at `at` into `text`, as key presses would come.
void type_into(HWND input, const wchar_t* text, LONG at, const std::wstring& keys) {
  SetWindowTextW(input, text);
  SendMessageW(input, EM_SETSEL, static_cast<WPARAM>(at), at);
  for (const wchar_t c : keys) {
    if (c == L'\b') {
      SendMessageW(input, WM_KEYDOWN, VK_BACK, 0);
      SendMessageW(input, WM_CHAR, L'\b', 0);
      SendMessageW(input, WM_KEYUP, VK_BACK, 0);
    } else if (c == L'\r') {
      SendMessageW(input, WM_KEYDOWN, VK_RETURN, 0);
      SendMessageW(input, WM_CHAR, L'\r', 0);
      SendMessageW(input, WM_KEYUP, VK_RETURN, 0);
    } else {
      SendMessageW(input, WM_CHAR, c, 0);
    }
  }
}

// Typing keeps each token in its colour: a character typed in a token
// takes its look, one that makes new tokens recolours them, and a line
// split or joined keeps its colours with its text.
void check_typing_colours(HWND input, COLORREF word, COLORREF string, COLORREF comment) {
  SetWindowTextW(input, L"outv 12");
  const COLORREF number = colour_at(input, 5, 7);
  check(number != word && number != kMixed, "a number has a colour of its own");
  const struct {
    const wchar_t* text;
    LONG at;
    std::wstring keys;
    LONG begin;
    LONG end;
    COLORREF colour;
    const char* what;
  } cases[] = {
      {L"outv 12", 6, L"9", 5, 8, number, "a digit typed in a number"},
      {L"outv 12", 5, L"3", 5, 8, number, "a digit typed before a number"},
      {L"outs \"hi\"", 7, L"yo", 5, 11, string, "letters typed in a string"},
      {L"outv 1 outs \"a\"", 7, L"* ", 7, 16, comment, "a comment typed before tokens"},
      {L"outs \"a\" outv 1", 9, L"\r", 15, 16, number, "a line split by Enter"},
      {L"outs \"a\"\r\noutv 12", 9, L"\b", 5, 8, string, "lines joined by Backspace"},
      {L"outs \"a\"\r\noutv 12", 9, L"\b", 13, 15, number, "the text after a join"},
  };
  for (const auto& c : cases) {
    type_into(input, c.text, c.at, c.keys);
    const COLORREF got = colour_at(input, c.begin, c.end);
    check(got == c.colour, std::string(c.what) + ": " + narrow(text_of(input)) + " shows [" +
                               std::to_string(c.begin) + ", " + std::to_string(c.end) + ") in " +
                               std::to_string(got) + ", expected " + std::to_string(c.colour));
  }
}

// Where the caret of an editor in another process stands: line, column from 0.
std::pair<LRESULT, LRESULT> caret_of(HWND control) {
  // The packed result, since a pointer cannot cross to the window's process.
  const DWORD end = HIWORD(static_cast<DWORD>(SendMessageW(control, EM_GETSEL, 0, 0)));
  const LRESULT line = SendMessageW(control, EM_EXLINEFROMCHAR, 0, end);
  return {line, static_cast<LRESULT>(end) -
                    SendMessageW(control, EM_LINEINDEX, static_cast<WPARAM>(line), 0)};
}

// The reply pane once it shows `expected`; the pane may be a new control.
bool shows(HWND window, const std::wstring& expected, DWORD limit_ms) {
  const ULONGLONG deadline = GetTickCount64() + limit_ms;
  do {
    HWND pane = reply_pane(window);
    if (pane != nullptr && with_line_feeds(text_of(pane)) == expected) {
      return true;
    }
    Sleep(50);
  } while (GetTickCount64() < deadline);
  return false;
}

LRESULT lines_shown(HWND window) { return SendMessageW(reply_pane(window), EM_GETLINECOUNT, 0, 0); }

// A long command comes in as a player's paste: WM_SETTEXT of a megabyte
// from another process ends the window under Wine.
void paste(HWND input, const std::wstring& text) {
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  std::memcpy(GlobalLock(memory), text.c_str(), bytes);
  GlobalUnlock(memory);
  OpenClipboard(nullptr);
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, memory);
  CloseClipboard();
  SendMessageW(input, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
  SendMessageW(input, WM_PASTE, 0, 0);
}

// Which of the editor's scroll bars show.
std::string bars_of(HWND editor) {
  const LONG style = GetWindowLongW(editor, GWL_STYLE);
  const bool vertical = (style & WS_VSCROLL) != 0;
  const bool horizontal = (style & WS_HSCROLL) != 0;
  return vertical && horizontal ? "both scroll bars"
         : vertical             ? "only the vertical scroll bar"
         : horizontal           ? "only the horizontal scroll bar"
                                : "no scroll bar";
}

// The editor shows a scroll bar just while its text needs it, however the
// text came: typed, pasted or set by another program.
void check_scroll_bars(HWND input) {
  std::wstring many_lines;
  for (int k = 0; k < 40; ++k) {
    many_lines += L"outv 1\r\n";
  }
  const std::wstring long_line(400, L'x');
  struct Step {
    const char* what;
    std::wstring text;
    bool by_paste;
    const char* bars;
  };
  const Step steps[] = {
      {"nothing", L"", false, "no scroll bar"},
      {"one short line", L"outv 1", false, "no scroll bar"},
      {"40 lines", many_lines, false, "only the vertical scroll bar"},
      {"a 400-character line", long_line, false, "only the horizontal scroll bar"},
      {"a paste of 40 lines and a long one", many_lines + long_line, true, "both scroll bars"},
      {"nothing again", L"", false, "no scroll bar"},
      {"a paste of 40 lines", many_lines, true, "only the vertical scroll bar"},
  };
  for (const Step& step : steps) {
    if (step.by_paste) {
      paste(input, step.text);
    } else {
      SendMessageW(input, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(step.text.c_str()));
    }
    const std::string shown = bars_of(input);
    check(shown == step.bars, std::string("the editor holding ") + step.what + " shows " +
                                  step.bars + " (shown: " + shown + ")");
  }
  SendMessageW(input, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
}

// The longest command the game's block takes, 1,048,575 characters with its
// line "execute", goes through the window and its 1 MiB reply is shown
// exactly, in one line or in many; one character more is refused. A short
// reply wraps again.
void check_big_replies(HWND window, HWND input, HWND inject, HWND about) {
  RECT before = {};
  GetWindowRect(reply_pane(window), &before);
  // A line feed alone, so that the editor holds no more characters than the block.
  const std::wstring execute = L"execute\n";
  const std::wstring longest(1'048'575 - 8 - 7, L'y');
  paste(input, execute + L"outs \"" + longest + L"\"");
  click(inject);
  const bool longest_shown = shows(window, longest, 30'000);
  check(longest_shown && lines_shown(window) == 1,
        "a 1,048,575-character command is sent; its 1,048,560-character reply shows in one line "
        "(shown: " +
            std::to_string(text_of(reply_pane(window)).size()) + " characters in " +
            std::to_string(lines_shown(window)) + " lines; the editor holds " +
            std::to_string(text_of(input).size()) + ")");
  // A string holds no line end, as in the engine: "\n" makes one.
  std::wstring lines;
  std::wstring escaped;
  while (escaped.size() + 82 < 1'048'560) {
    const std::wstring line(80, static_cast<wchar_t>(L'a' + lines.size() % 26));
    lines += line + L"\n";
    escaped += line + L"\\n";
  }
  paste(input, execute + L"outs \"" + escaped + L"\"");
  click(inject);
  check(shows(window, lines, 30'000),
        "a reply of " + std::to_string(lines.size() / 81) + " lines of 80 shows exactly");
  RECT after = {};
  GetWindowRect(reply_pane(window), &after);
  HWND strip = FindWindowExW(window, nullptr, L"Static", nullptr);
  check(EqualRect(&before, &after) && GetWindow(about, GW_HWNDNEXT) == strip &&
            GetWindow(strip, GW_HWNDNEXT) == reply_pane(window),
        "the reply pane keeps its place, and its place in the tab order");
  paste(input, execute + L"outs \"" + longest + L"y\"");
  click(inject);
  const std::wstring refusal = wait_for_strip(window, 30'000);
  check(refusal.find(L"1,048,576 characters long") != std::wstring::npos &&
            refusal.find(L"at most 1,048,575") != std::wstring::npos,
        "a 1,048,576-character command is refused in the strip (" + narrow(refusal.substr(0, 60)) +
            ")");
  check(text_of(reply_pane(window)).empty(), "the refused command leaves the reply pane empty");
  std::wstring words;
  for (int k = 0; k < 100; ++k) {
    words += L"word ";
  }
  SetWindowTextW(input, (L"outs \"" + words + L"\"").c_str());
  click(inject);
  const bool words_shown = shows(window, words, 10'000);
  const LRESULT wrapped = lines_shown(window);
  check(words_shown && wrapped > 1,
        "a short reply wider than the pane wraps (" + std::to_string(wrapped) + " lines)");
}

// During a wait of 3 s: the window answers the system at once, takes no
// second press and drops keys, and afterwards all is as before.
void check_waiting(HWND window, HWND input, HWND inject, HWND result) {
  SetWindowTextW(input, L"addv va00 1 outv va00");
  click(inject);
  Sleep(300);
  bool answered = true;
  for (int i = 0; i < 10; ++i) {
    answered = answered && answers_at_once(window);
    Sleep(100);
  }
  check(answered, "during a 3 s wait the window answers WM_NULL within 100 ms, again and again");
  check(!IsWindowEnabled(inject) && IsWindowEnabled(input),
        "during the wait Inject takes no input, and the editor does");
  click(inject);
  SendMessageW(input, EM_SETSEL, 0, 0);
  PostMessageW(input, WM_CHAR, L'z', 0);
  const std::wstring shown = wait_for_text(result, L"1", 10'000);
  check(shown == L"1", "the reply comes after the wait (shown: " + narrow(shown) + ")");
  Sleep(200);
  check(text_of(input) == L"zaddv va00 1 outv va00",
        "a key typed during the wait was kept (" + narrow(text_of(input)) + ")");
  check(IsWindowEnabled(inject) && IsWindowEnabled(input), "afterwards the window takes input");
  SetWindowTextW(input, L"outv va00");
  click(inject);
  Sleep(200);
  const std::wstring again = wait_for_text(result, L"1", 10'000);
  check(again == L"1",
        "a second press during the wait sent nothing (va00 is " + narrow(again) + ")");

  SetWindowTextW(input, L"outv 5");
  click(inject);
  Sleep(300);
  PostMessageW(input, WM_KEYDOWN, VK_ESCAPE, 0);
  const std::wstring cancelled = wait_for_strip(window, 2'000);
  check(cancelled.rfind(L"cancelled: the wait for the game's answer was ended", 0) == 0,
        "Escape during the wait ends it, and the strip says so (" + narrow(cancelled) + ")");
  check(IsWindowEnabled(inject) && text_of(result).empty(),
        "after Escape the window takes input, with no reply shown");
}

void check_silent(HWND window, HWND input, HWND inject, HWND result) {
  SetWindowTextW(input, L"outv 1");
  click(inject);
  const std::wstring notice = wait_for_strip(window, 15'000);
  check(notice.rfind(L"no answer from the game within 5 seconds; is it running?", 0) == 0,
        "without an answer the strip says so (" + narrow(notice) + ")");
  check(notice.find(L"The command went to the game's shared memory on this system.") !=
            std::wstring::npos,
        "the strip says where the command went (" + narrow(notice) + ")");
  check(FindWindowW(L"#32770", kTitle) == nullptr, "no notice holds the window");
  check(text_of(result).empty(), "the reply pane is empty: the command in the block is no reply (" +
                                     narrow(text_of(result)) + ")");
}

// The input pane colours CAOS, keeps its undo, takes a paste as plain
// text, and an error's place gets the caret.
void check_workbench(HWND window, HWND input, HWND inject, HWND result) {
  SetWindowTextW(input, L"outs \"hi\" * note");
  Sleep(200);
  const COLORREF word = format_at(input, 0, 4).crTextColor;
  const COLORREF string = format_at(input, 5, 9).crTextColor;
  const COLORREF comment = format_at(input, 10, 16).crTextColor;
  check(word != string && string != comment && word != comment,
        "outs \"hi\" * note shows its three tokens in three colours (" + std::to_string(word) +
            ", " + std::to_string(string) + ", " + std::to_string(comment) + ")");
  check_typing_colours(input, word, string, comment);

  SetWindowTextW(input, L"");
  for (const wchar_t c : std::wstring(L"outv 12")) {
    SendMessageW(input, WM_CHAR, c, 0);
  }
  const std::wstring typed = text_of(input);
  SendMessageW(input, EM_UNDO, 0, 0);
  check(typed == L"outv 12" && text_of(input).size() < typed.size(),
        "Ctrl+Z undoes typing, not colouring (typed: " + narrow(typed) +
            ", after undo: " + narrow(text_of(input)) + ")");

  const std::wstring plain = L"outs \"plain\"";
  HGLOBAL text_memory = GlobalAlloc(GMEM_MOVEABLE, (plain.size() + 1) * sizeof(wchar_t));
  std::memcpy(GlobalLock(text_memory), plain.c_str(), (plain.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(text_memory);
  const char rtf[] = "{\\rtf1\\ansi {\\b rich}}";
  HGLOBAL rtf_memory = GlobalAlloc(GMEM_MOVEABLE, sizeof rtf);
  std::memcpy(GlobalLock(rtf_memory), rtf, sizeof rtf);
  GlobalUnlock(rtf_memory);
  OpenClipboard(nullptr);
  EmptyClipboard();
  SetClipboardData(RegisterClipboardFormatW(L"Rich Text Format"), rtf_memory);
  SetClipboardData(CF_UNICODETEXT, text_memory);
  CloseClipboard();
  SendMessageW(input, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
  SendMessageW(input, WM_PASTE, 0, 0);
  check(text_of(input) == plain, "a paste arrives as plain text (" + narrow(text_of(input)) + ")");

  SetWindowTextW(input, L"outv 1\r\nfrob 2");
  click(inject);
  const std::wstring told = wait_for_strip(window, 10'000);
  const auto [line, column] = caret_of(input);
  check(told.find(L"line 2, column 1") != std::wstring::npos && line == 1 && column == 0,
        "a game's error puts the caret at its place, and the strip says \"line 2\" (" +
            narrow(told) + "; caret on line " + std::to_string(line + 1) + ")");
  check(wait_for_text(result, L"Error: unknown command \"frob\" at line 2, column 1", 5'000) ==
            L"Error: unknown command \"frob\" at line 2, column 1",
        "the game's message is in the reply pane");
}

// The status line: the window's second STATIC, after the strip.
std::wstring status_text(HWND window) {
  HWND strip = FindWindowExW(window, nullptr, L"Static", nullptr);
  HWND status = FindWindowExW(window, strip, L"Static", nullptr);
  return status != nullptr ? text_of(status) : std::wstring();
}

void write_file(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD wrote = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
  CloseHandle(file);
}

std::string read_file(const std::wstring& path) {
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  std::string bytes(1 << 16, '\0');
  DWORD got = 0;
  ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  CloseHandle(file);
  bytes.resize(got);
  return bytes;
}

// The folder and file of the --file run: the README's mod, with CR LF and
// an 8-bit byte, as a Windows editor writes it.
std::wstring mod_folder() {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + L"quorlin-driver-" + std::to_wstring(GetCurrentProcessId());
}
constexpr const char* kModBytes =
    "* My mod, caf\xE9\r\nscrp 2 8 53200 12\r\n  outs \"hello\"\r\nendm\r\n"
    "setv game \"mymod\" 1\r\nouts \"installed\"\r\nrscr\r\ndelg \"mymod\"\r\n"
    "scrx 2 8 53200 12\r\nouts \"removed\"\r\n";

void press_keys(HWND window, std::initializer_list<WORD> keys) {
  SetForegroundWindow(window);
  Sleep(100);
  for (const WORD code : keys) {
    key(code, false);
  }
  for (auto code = std::rbegin(keys); code != std::rend(keys); ++code) {
    key(*code, true);
  }
}

// After Install .cos of the input pane's mod: the game took it, sorq
// answers 1; then Remove from the menu, and sorq answers 0. Returns the
// mod's text.
std::wstring check_install_then_remove(HWND window, HWND input, HWND inject, HWND result) {
  check(wait_for_part(result, L"installed", 10'000),
        "Ctrl+Shift+Enter installs the mod (shown: " + narrow(text_of(result)) + ")");
  const std::wstring mod = text_of(input);
  SetWindowTextW(input, L"outv sorq 2 8 53200 12");
  check(click(inject) && wait_for_text(result, L"1", 10'000) == L"1",
        "after the install, sorq answers 1");
  SetWindowTextW(input, mod.c_str());
  choose_by_letters(window, 'R', 'R');
  check(wait_for_part(result, L"removed", 10'000),
        "Remove runs the removal script (shown: " + narrow(text_of(result)) + ")");
  SetWindowTextW(input, L"outv sorq 2 8 53200 12");
  check(click(inject) && wait_for_text(result, L"0", 10'000) == L"0",
        "after the removal, sorq answers 0");
  return mod;
}

// The strip's message once it holds `part`, or what it holds after the limit.
std::wstring wait_for_strip_part(HWND window, const std::wstring& part, DWORD limit_ms) {
  const ULONGLONG deadline = GetTickCount64() + limit_ms;
  std::wstring text = strip_text(window);
  while (text.find(part) == std::wstring::npos && GetTickCount64() < deadline) {
    Sleep(20);
    text = strip_text(window);
  }
  return text;
}

// Whether the control's text, its line ends as line feeds, becomes `expected`.
bool wait_for_lines(HWND control, const std::wstring& expected, DWORD limit_ms) {
  const ULONGLONG deadline = GetTickCount64() + limit_ms;
  while (with_line_feeds(text_of(control)) != expected) {
    if (GetTickCount64() >= deadline) {
      return false;
    }
    Sleep(20);
  }
  return true;
}

// Answers the window's one-line question titled `title` with `answer`.
bool answer_question(const wchar_t* title, const wchar_t* answer) {
  HWND question = wait_for([&] { return FindWindowW(L"#32770", title); }, 10'000);
  if (question == nullptr) {
    return false;
  }
  SetDlgItemTextW(question, 100, answer);
  SendMessageW(question, WM_COMMAND, IDOK, 0);
  return true;
}

// The packed result, since a pointer cannot cross to the window's process.
std::pair<LRESULT, LRESULT> selection_of(HWND control) {
  const auto packed = static_cast<DWORD>(SendMessageW(control, EM_GETSEL, 0, 0));
  return {LOWORD(packed), HIWORD(packed)};
}

// The workbench around the window: the line at the caret, the console and
// the log, Go to Line and Find, and a long install summed up.
void check_console_and_editing(HWND window, HWND input, HWND result) {
  SetWindowTextW(input, L"outs \"one\"\r\nouts \"two\"");
  SendMessageW(input, EM_SETSEL, 13, 13);
  press_keys(window, {VK_CONTROL, 'L'});
  check(wait_for_text(result, L"two", 10'000) == L"two",
        "Ctrl+L injects the line at the caret alone (shown: " + narrow(text_of(result)) + ")");

  SendMessageW(input, EM_SETSEL, 0, 10);
  press_keys(window, {VK_CONTROL, 'E'});
  check(wait_for_text(result, L"one", 10'000) == L"one",
        "Ctrl+E injects the selection alone (shown: " + narrow(text_of(result)) + ")");

  type_into(input, L"doif 1 = 1\r\n  outv 1", 19, L"\rx");
  check(with_line_feeds(text_of(input)) == L"doif 1 = 1\n  outv 1\n  x",
        "Enter keeps the line's indentation (" + narrow(text_of(input)) + ")");
  SendMessageW(input, EM_SETSEL, 0, -1);
  press_keys(window, {VK_CONTROL, VK_OEM_2});
  check(wait_for_lines(input, L"* doif 1 = 1\n  * outv 1\n  * x", 5'000),
        "Ctrl+/ puts a comment mark before each line selected (" + narrow(text_of(input)) + ")");
  SendMessageW(input, EM_UNDO, 0, 0);
  check(wait_for_lines(input, L"doif 1 = 1\n  outv 1\n  x", 5'000),
        "Ctrl+Z takes the comments back in one step (" + narrow(text_of(input)) + ")");

  HWND console = FindWindowExW(window, nullptr, L"Edit", nullptr);
  check(console != nullptr && !IsWindowVisible(console), "the console is hidden at first");
  press_keys(window, {VK_CONTROL, VK_SHIFT, 'L'});
  Sleep(300);
  check(console != nullptr && IsWindowVisible(console), "Ctrl+Shift+L shows the console");
  const std::wstring before = text_of(input);
  SendMessageW(console, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"outv 7"));
  PostMessageW(console, WM_KEYDOWN, VK_RETURN, 0);
  check(wait_for_text(result, L"7", 10'000) == L"7",
        "Return in the console shows 7 (shown: " + narrow(text_of(result)) + ")");
  check(text_of(input) == before, "the console leaves the input pane as it was");
  check(wait_for_text(console, L"", 5'000).empty(), "the console's line is taken out of it");
  PostMessageW(console, WM_KEYDOWN, VK_UP, 0);
  check(wait_for_text(console, L"outv 7", 5'000) == L"outv 7",
        "Up in the console brings the line back (shown: " + narrow(text_of(console)) + ")");
  HWND log = FindWindowExW(window, result, L"RICHEDIT50W", nullptr);
  const std::wstring logged = log != nullptr ? with_line_feeds(text_of(log)) : L"";
  check(logged.find(L"\ntwo\n") != std::wstring::npos &&
            logged.find(L"] outv 7\n") != std::wstring::npos &&
            logged.find(L"\n7\n") != std::wstring::npos,
        "the log holds both exchanges and their replies (" + narrow(logged.substr(0, 120)) + ")");
  press_keys(window, {VK_CONTROL, VK_SHIFT, 'L'});
  Sleep(300);
  check(!IsWindowVisible(console), "Ctrl+Shift+L hides the console again");

  SetWindowTextW(input, L"* 1\r\n* 2\r\n* 3\r\n* 4\r\n* 5\r\nendm scrx\r\n* 7");
  press_keys(window, {VK_CONTROL, 'G'});
  check(answer_question(L"Go to Line", L"6"), "Ctrl+G asks for a line");
  Sleep(300);
  const auto line_six = selection_of(input);
  check(line_six.first == 20 && line_six.second == 20,
        "Go to Line 6 puts the caret at its start (" + std::to_string(line_six.first) + ")");
  SendMessageW(input, EM_SETSEL, 0, 0);
  press_keys(window, {VK_CONTROL, 'F'});
  check(answer_question(L"Find", L"SCRX"), "Ctrl+F asks what to find");
  Sleep(300);
  const auto found = selection_of(input);
  check(found.first == 25 && found.second == 29, "Find scrx selects that word (" +
                                                     std::to_string(found.first) + "-" +
                                                     std::to_string(found.second) + ")");

  std::wstring mod;
  for (int k = 1; k <= 200; ++k) {
    mod += L"scrp 2 8 " + std::to_wstring(53200 + k) + L" 1\r\n  outv " + std::to_wstring(k) +
           L"\r\nendm\r\n";
  }
  SetWindowTextW(input, mod.c_str());
  press_keys(window, {VK_CONTROL, VK_SHIFT, VK_RETURN});
  const std::wstring summary = wait_for_strip_part(window, L"Installed", 60'000);
  check(summary == L"Installed: the game took 200 event scripts; the log lists them.",
        "200 event scripts installed are summed up (" + narrow(summary.substr(0, 100)) + ")");
  check(summary.size() <= 400 && status_text(window).size() <= 400 && text_of(result).size() <= 400,
        "no text of the window is longer than 400 characters");
  SetWindowTextW(input, L"");
}

// As `quorlin.exe mymod.cos`: the file opens whole, installs and removes,
// saves as it was, and a close over unsaved text asks first.
void check_file(HWND window, HWND input, HWND inject, HWND result, const std::wstring& mod) {
  std::wstring shown;
  for (const char c : std::string(kModBytes)) {
    shown += static_cast<wchar_t>(static_cast<unsigned char>(c));
  }
  check(with_line_feeds(text_of(input)) == with_line_feeds(shown),
        "quorlin.exe FILE opens the file in the input pane, its 8-bit byte as itself (" +
            narrow(text_of(input).substr(0, 20)) + ")");
  check(status_text(window).rfind(L"File: m\u00e9mod.cos  |  Game: ", 0) == 0,
        "the status line names the file (" + narrow(status_text(window)) + ")");
  press_keys(window, {VK_CONTROL, VK_SHIFT, VK_RETURN});
  const std::wstring text = check_install_then_remove(window, input, inject, result);

  SetWindowTextW(input, (text + L"outv 1\r").c_str());
  check(wait_for(
            [&] {
              return status_text(window).find(L"m\u00e9mod.cos*") != std::wstring::npos ? window
                                                                                        : nullptr;
            },
            5'000) != nullptr,
        "the status line marks the unsaved change (" + narrow(status_text(window)) + ")");
  press_keys(window, {VK_CONTROL, 'S'});
  const std::string expected = std::string(kModBytes) + "outv 1\r\n";
  std::string saved;
  for (int i = 0; i < 100 && (saved = read_file(mod)) != expected; ++i) {
    Sleep(50);
  }
  check(saved == expected, "Ctrl+S saves it with its CR LF and its 8-bit byte as they were (" +
                               std::to_string(saved.size()) + " bytes, " +
                               std::to_string(expected.size()) + " expected)");

  SendMessageW(input, WM_CHAR, L'x', 0);
  PostMessageW(window, WM_CLOSE, 0, 0);
  HWND question = wait_for([] { return FindWindowW(L"#32770", L"Unsaved text"); }, 10'000);
  check(question != nullptr, "closing over an unsaved change asks first");
  check(FindWindowExW(question, nullptr, L"Button", L"&Save") != nullptr &&
            FindWindowExW(question, nullptr, L"Button", L"Do&n't Save") != nullptr,
        "the question's buttons say Save, Don't Save and Cancel");
  SendMessageW(question, WM_COMMAND, IDCANCEL, 0);
  Sleep(300);
  check(IsWindow(window) && IsWindowVisible(window), "Cancel keeps the window open");
  PostMessageW(window, WM_CLOSE, 0, 0);
  question = wait_for([] { return FindWindowW(L"#32770", L"Unsaved text"); }, 10'000);
  SendMessageW(question, WM_COMMAND, IDNO, 0);
  check(read_file(mod) == expected, "No closes without writing the file");
}

}  // namespace

// The shape that the window keeps across runs, forgotten, so that each run
// starts as a first one does.
void forget_window_shape() {
  wchar_t folder[MAX_PATH] = {};
  if (GetEnvironmentVariableW(L"LOCALAPPDATA", folder, MAX_PATH) > 0) {
    DeleteFileW((std::wstring(folder) + L"\\Quorlin\\window").c_str());
  }
}

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc == 3 ? argv[1] : L"";
  const bool demo = mode == L"--demo";
  if (argc != 2 && mode != L"--demo" && mode != L"--waiting" && mode != L"--silent" &&
      mode != L"--file") {
    std::fprintf(stderr, "usage: window_driver [--demo|--waiting|--silent|--file] QUORLIN_EXE\n");
    return 2;
  }
  argv += argc == 3 ? 1 : 0;
  forget_window_shape();
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  std::wstring command = L"\"" + std::wstring(argv[1]) + L"\"";
  const std::wstring folder = mod_folder();
  // A name beyond ASCII, which must come whole through the command line.
  const std::wstring mod_file = folder + L"\\m\u00e9mod.cos";
  if (mode == L"--file") {
    CreateDirectoryW(folder.c_str(), nullptr);
    write_file(mod_file, kModBytes);
    command += L" \"" + mod_file + L"\"";
  }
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
  // Read nothing of it before it has started, and waits for the player.
  WaitForInputIdle(process.hProcess, 10'000);
  HWND input = input_pane(window);
  HWND result = reply_pane(window);
  HWND inject = child_button(window, L"Inject");
  HWND about = child_button(window, L"About");
  check(input && result && inject && about,
        "it holds the editor, Inject, About and the reply pane");

  if (mode == L"--waiting" || mode == L"--silent" || mode == L"--file") {
    if (mode == L"--file") {
      check_file(window, input, inject, result, mod_file);
    } else {
      (mode == L"--waiting" ? check_waiting : check_silent)(window, input, inject, result);
      PostMessageW(window, WM_CLOSE, 0, 0);
    }
    const bool ended = WaitForSingleObject(process.hProcess, 10'000) == WAIT_OBJECT_0;
    if (!ended) {
      TerminateProcess(process.hProcess, 1);
    }
    check(mode != L"--file" || ended, "the window closed after No");
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    DeleteFileW(mod_file.c_str());
    RemoveDirectoryW(folder.c_str());
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
  }
  check(focus_of(window) == input, "the editor has the keyboard focus at start");
  check(bars_of(input) == "no scroll bar", "the empty editor shows no scroll bar at start");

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

  check_scroll_bars(input);
  check_big_replies(window, input, inject, about);
  result = reply_pane(window);

  SetWindowTextW(input, L"outs \"by key\"");
  press_ctrl_enter(window);
  const std::wstring by_key = wait_for_text(result, L"by key", 10'000);
  check(by_key == L"by key", "Ctrl+Enter injects (shown: " + narrow(by_key) + ")");
  check(text_of(input) == L"outs \"by key\"", "Ctrl+Enter adds no line to the command");

  check(GetMenu(window) != nullptr, "the window has a menu bar");
  SetWindowTextW(input,
                 L"* My mod\r\nscrp 2 8 53200 12\r\n  outs \"hello\"\r\nendm\r\n"
                 L"setv game \"mymod\" 1\r\nouts \"installed\"\r\nrscr\r\ndelg \"mymod\"\r\n"
                 L"scrx 2 8 53200 12\r\nouts \"removed\"\r\n");
  SetForegroundWindow(window);
  Sleep(100);
  key(VK_CONTROL, false);
  key(VK_SHIFT, false);
  key(VK_RETURN, false);
  key(VK_RETURN, true);
  key(VK_SHIFT, true);
  key(VK_CONTROL, true);
  check_install_then_remove(window, input, inject, result);
  SetWindowTextW(input, L"outs \"by key\"");
  check(click(inject) && wait_for_text(result, L"by key", 10'000) == L"by key",
        "a command after the mod is answered as before");
  choose_by_letters(window, 'G', 'O');
  HWND question = wait_for([&] { return FindWindowW(L"#32770", L"Other game"); }, 10'000);
  wchar_t asked[256] = {};
  GetDlgItemTextW(question, 100, asked, 256);
  check(question != nullptr && std::wstring(asked) == L"Creatures Village",
        "Game > Other... asks for the name, the game's own in its field (" + narrow(asked) + ")");
  SendMessageW(question, WM_COMMAND, IDOK, 0);
  SetWindowTextW(input, L"outv 4");
  check(click(inject) && wait_for_text(result, L"4", 10'000) == L"4",
        "after the answer the same game answers");
  SetWindowTextW(input, L"draft");
  SetForegroundWindow(window);
  Sleep(100);
  key(VK_CONTROL, false);
  key(VK_UP, false);
  key(VK_UP, true);
  key(VK_CONTROL, true);
  check(wait_for_text(input, L"outv 4", 5'000) == L"outv 4",
        "Ctrl+Up shows the last command injected (shown: " + narrow(text_of(input)) + ")");
  SendMessageW(input, EM_UNDO, 0, 0);
  check(wait_for_text(input, L"draft", 5'000) == L"draft",
        "Ctrl+Z takes the walk's step back (shown: " + narrow(text_of(input)) + ")");
  key(VK_CONTROL, false);
  key(VK_DOWN, false);
  key(VK_DOWN, true);
  key(VK_CONTROL, true);
  check(wait_for_text(input, L"draft", 5'000) == L"draft",
        "Ctrl+Down gives back the text being edited (shown: " + narrow(text_of(input)) + ")");

  const std::wstring before_about = text_of(result);
  click(about);
  bool about_owned = false;
  const std::wstring about_text =
      answer_notice(L"Creatures Adventures Quorlin", window, &about_owned);
  check(about_owned, "the About notice belongs to the main window");
  check(about_text.rfind(L"Version 1.1\n", 0) == 0 || about_text.rfind(L"Version 1.1\r\n", 0) == 0,
        "About shows the version notice (" + narrow(about_text.substr(0, 11)) + ")");
  check(std::count(about_text.begin(), about_text.end(), L'\n') == 3,
        "the notice is its four lines alone (" + narrow(about_text) + ")");
  check(text_of(result) == before_about, "About changes no pane");

  SetWindowTextW(input, L"outs \"\u4e2d\"");
  click(inject);
  const std::wstring refusal = wait_for_strip(window, 10'000);
  check(refusal.find(L"U+4E2D at line 1, column 7") != std::wstring::npos,
        "a character above 255 is refused in the strip (" + narrow(refusal.substr(0, 60)) + ")");
  check(text_of(result) == before_about, "the reply pane keeps what it held");
  PostMessageW(input, WM_KEYDOWN, VK_ESCAPE, 0);
  Sleep(200);
  check(strip_text(window).empty(), "Escape closes the strip");
  check_workbench(window, input, inject, result);
  check_console_and_editing(window, input, result);
  SetWindowTextW(input, L"outv 7");
  check(click(inject) && wait_for_text(result, L"7", 10'000) == L"7",
        "the window is still usable afterwards");

  SetWindowPos(window, nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  Sleep(200);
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

  // Opened again, it has the size it was left at.
  PROCESS_INFORMATION again = {};
  if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                     &startup, &again)) {
    HWND reopened = wait_for(
        [&]() -> HWND {
          HWND found = FindWindowW(L"QuorlinFrame", title);
          return found != nullptr && IsWindowVisible(found) ? found : nullptr;
        },
        20'000);
    RECT size = {};
    GetWindowRect(reopened, &size);
    check(reopened != nullptr && size.right - size.left == 900 && size.bottom - size.top == 700,
          "a window left at 900 by 700 opens at that size the next time (" +
              std::to_string(size.right - size.left) + " by " +
              std::to_string(size.bottom - size.top) + ")");
    PostMessageW(reopened, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(again.hProcess, 10'000) != WAIT_OBJECT_0) {
      TerminateProcess(again.hProcess, 1);
    }
    CloseHandle(again.hThread);
    CloseHandle(again.hProcess);
  }
  forget_window_shape();
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
