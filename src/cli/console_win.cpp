/*
 * Answers the same platform questions on Windows through the Win32 API and the C runtime. Text
 * crosses between UTF-8 inside the program and UTF-16 at the system's calls by way of two helpers.
 * Replies take one of two paths: characters straight to a console, or the shared stream writer
 * when output is redirected or raw bytes are asked for. Interrupts arrive on a separate thread and
 * raise the caller's flag, which must stay alive from then on.
 */
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

#include "base/command_line.h"
#include "cli/console.h"
#include "cli/text.h"

namespace quorlin::cli {
namespace {

constexpr int kExitInterrupted = 130;

// The console's handler runs on a thread of its own and reaches only this.
std::atomic<bool>* cancel_flag = nullptr;

// TRUE ends the handling here, so the process lives on to stop by itself. FALSE passes other
// events, such as the closing of the window, to the next handler.
BOOL WINAPI on_control(DWORD event) {
  if ((event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) && cancel_flag != nullptr) {
    cancel_flag->store(true);
    return TRUE;
  }
  return FALSE;
}

std::string utf8_of(const wchar_t* wide) {
  // With -1 as the input length the count includes the closing zero: "abc" gives 4, and the last
  // resize cuts it to 3. A failed call gives 0, which std::max lifts to 1, so that resize cannot
  // wrap below zero and the result is empty.
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(std::max(length, 1)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr);
  text.resize(text.size() - 1);
  return text;
}

// Works as utf8_of does, the other way round; the text is read up to its first zero byte.
std::wstring wide_of_utf8(const std::string& text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(length, 1)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), length);
  wide.resize(wide.size() - 1);
  return wide;
}

}  // namespace

const bool kWordsAreBytes = false;
const bool kSlashQuestionIsHelp = true;
// A quote that the command itself holds is written \" in cmd.exe.
const char* const kInterruptedExits =
    "  130  interrupted by Ctrl+C; every shared object is released\n";
const char* const kExamples =
    "  quorlin-inject outs \\\"hello\\\"\n"
    "  echo outs \"hello\" | quorlin-inject\n"
    "  echo setv va00 6 mulv va00 7 outv va00 | quorlin-inject\n";

void use_binary_streams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

bool stdin_is_terminal() { return _isatty(_fileno(stdin)) != 0; }

bool stderr_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

// From the UTF-16 command line, never through the ANSI code page, and
// split here: SHELL32 alone would double the program's start.
std::vector<std::string> command_line_words(int, char**) {
  const std::vector<std::wstring> wide = base::split_command_line(GetCommandLineW());
  std::vector<std::string> words;
  // Word 0 is the program's name.
  for (std::size_t i = 1; i < wide.size(); ++i) {
    words.push_back(utf8_of(wide[i].c_str()));
  }
  return words;
}

std::FILE* open_for_reading(const std::string& name) {
  return _wfopen(wide_of_utf8(name).c_str(), L"rb");
}

bool write_reply(std::string_view game_text, bool as_bytes, ReplyEnd end) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  // GetConsoleMode fails for a file or a pipe, so it tells a console from redirected output.
  if (!as_bytes && GetConsoleMode(out, &mode)) {
    std::wstring wide(game_text.begin(), game_text.end());
    for (wchar_t& c : wide) {
      // Where char is signed, byte 0xE9 was widened to 0xFFE9; going through unsigned char brings
      // it back to 0x00E9.
      c = static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    // With neither of the two named ends, "hi" gains a line feed, "hi\n" stays as it is, and an
    // empty reply becomes a lone line feed.
    if (end == ReplyEnd::kZeroByte) {
      wide += L'\0';
    } else if (end == ReplyEnd::kLineFeed || wide.empty() || wide.back() != L'\n') {
      wide += L'\n';
    }
    DWORD written = 0;
    return WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != 0;
  }
  return write_reply_to(stdout, game_text, as_bytes, end);
}

bool stdout_is_terminal() { return _isatty(_fileno(stdout)) != 0; }

void show_in_place(std::string_view utf8_text) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info = {};
  if (GetConsoleScreenBufferInfo(out, &info)) {
    const COORD top = {0, info.srWindow.Top};
    // From the window's top row to the end of the buffer, leaving the scrollback above alone: 120
    // columns, 9001 rows and a top row of 8971 give 120 * 30 = 3600 cells.
    const DWORD cells =
        static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y - info.srWindow.Top);
    DWORD done = 0;
    FillConsoleOutputCharacterW(out, L' ', cells, top, &done);
    // Filling does not move the cursor, so it is set to the top row for the text that follows.
    SetConsoleCursorPosition(out, top);
  }
  const std::wstring wide = wide_of_utf8(std::string(utf8_text));
  DWORD written = 0;
  WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

void cancel_on_interrupt(std::atomic<bool>& cancel) {
  // Set before the handler is registered, so that the first event already finds it.
  cancel_flag = &cancel;
  SetConsoleCtrlHandler(on_control, TRUE);
}

int interrupted_exit_code() { return kExitInterrupted; }

}  // namespace quorlin::cli
