// The system's own Open and Save As dialogs.

#include <windows.h>

#include <commdlg.h>

#include "base/utf8_win.h"
#include "toolkit/win32/question_win.h"

namespace quorlin::toolkit {

std::optional<std::string> ask_file_name(HWND owner, bool open, const std::string& suggested) {
  // Room for the longest path that the system takes. A folder (its path
  // ends in a separator) is where the dialog begins, with no name.
  const bool folder = !suggested.empty() && (suggested.back() == '\\' || suggested.back() == '/');
  const std::wstring begin = base::wide_of_utf8(suggested);
  std::wstring name = folder ? std::wstring() : begin;
  name.resize(32768, L'\0');
  OPENFILENAMEW question = {};
  question.lStructSize = sizeof question;
  question.hwndOwner = owner;
  question.lpstrFilter = L"CAOS files (*.cos)\0*.cos\0All files (*.*)\0*.*\0";
  question.nFilterIndex = 1;
  question.lpstrFile = name.data();
  question.nMaxFile = static_cast<DWORD>(name.size());
  question.lpstrInitialDir = folder ? begin.c_str() : nullptr;
  question.lpstrTitle = open ? L"Open" : L"Save As";
  question.lpstrDefExt = L"cos";
  question.Flags =
      OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR |
      (open ? OFN_FILEMUSTEXIST | OFN_HIDEREADONLY : OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY);
  const BOOL chosen = open ? GetOpenFileNameW(&question) : GetSaveFileNameW(&question);
  if (!chosen) {
    return std::nullopt;
  }
  name.resize(wcsnlen(name.c_str(), name.size()));
  return base::utf8_of_wide(name);
}

}  // namespace quorlin::toolkit
