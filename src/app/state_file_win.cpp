#include <windows.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>

#include "app/file_store.h"
#include "app/state_file.h"
#include "base/system_reason.h"
#include "base/utf8_win.h"

namespace quorlin::app {
namespace {

std::string last_reason() { return base::system_reason(static_cast<int>(GetLastError())); }

// Never lost: what cannot be read as ours is moved aside; a link is
// moved, not followed.
StateRead set_aside(const std::string& label, const std::string& path, const std::string& why) {
  const std::string aside = path + ".unreadable-" + std::to_string(std::time(nullptr));
  StateRead read;
  read.notice =
      label + " " + path + " " + why +
      (MoveFileExW(base::wide_of_utf8(path).c_str(), base::wide_of_utf8(aside).c_str(), 0) != 0
           ? "; it was kept as " + aside + ", and a new one begins"
           : "; it was left as it is, and nothing is kept there (" + last_reason() + ")");
  return read;
}

}  // namespace

std::optional<std::string> state_path(const std::string& name) {
  // Read as wide text, so that a user name outside the ANSI code page survives the conversion to
  // UTF-8.
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  if (local == nullptr || local[0] == L'\0') {
    return std::nullopt;
  }
  return base::utf8_of_wide(std::wstring(local) + L"\\Quorlin\\") + name;
}

StateRead read_state_file(const std::string& label, const std::string& path,
                          const std::function<bool(std::string_view)>& readable) {
  HANDLE file =
      CreateFileW(base::wide_of_utf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // The path error comes when the folder has not been made yet; both count as a first run, with
    // no notice.
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
      return {};
    }
    return set_aside(label, path,
                     "could not be opened (" + base::system_reason(static_cast<int>(code)) + ")");
  }
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
      info.nNumberOfLinks != 1) {
    // Closed before set_aside: the handle does not share deletion, so the rename would fail while
    // it is open.
    CloseHandle(file);
    return set_aside(label, path, "is not a plain file, so it was not read");
  }
  std::string text;
  char buffer[65536];
  DWORD got = 0;
  BOOL ok = TRUE;
  // At the end of the file ReadFile succeeds with 0 bytes; a FALSE result is an error, told apart
  // after the loop.
  while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr)) && got > 0) {
    text.append(buffer, got);
  }
  // Fetched before CloseHandle, which may set an error of its own.
  const std::string reason = ok ? std::string() : last_reason();
  CloseHandle(file);
  if (!ok) {
    return set_aside(label, path, "could not be read (" + reason + ")");
  }
  if (!readable(text)) {
    return set_aside(label, path, "is not in the form that Quorlin writes");
  }
  StateRead read;
  read.text = std::move(text);
  return read;
}

void write_state_file(const std::string& label, const std::string& path, const std::string& text) {
  const std::wstring target = base::wide_of_utf8(path);
  const std::wstring folder = target.substr(0, target.rfind(L'\\'));
  // The search starts at 3 to pass the root, such as C:\, which is not a folder to make.
  for (std::size_t at = folder.find(L'\\', 3); at != std::wstring::npos;
       at = folder.find(L'\\', at + 1)) {
    // Results are ignored here, since most of these folders exist; if one is truly missing, making
    // the last folder fails below and is reported.
    CreateDirectoryW(folder.substr(0, at).c_str(), nullptr);
  }
  if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    throw std::runtime_error("could not make the folder " + base::utf8_of_wide(folder) + " for " +
                             label + ": " + last_reason());
  }
  try {
    replace_file(path, text, FileAccess::kUserOnly);
  } catch (const FileError& error) {
    throw std::runtime_error("could not write " + label + " " + path + ": " + error.what() +
                             "; the one there is unchanged");
  }
}

StateLock::StateLock(const std::string& label, const std::string& path)
    : handle_(reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE)) {
  const std::string lock = path + ".lock";
  const std::wstring folder = base::wide_of_utf8(path.substr(0, path.find_last_of("\\/")));
  CreateDirectoryW(folder.c_str(), nullptr);
  // Opened for this window alone: another's open fails until it is closed.
  const DWORD start = GetTickCount();
  for (;;) {
    HANDLE file =
        CreateFileW(base::wide_of_utf8(lock).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      handle_ = reinterpret_cast<std::intptr_t>(file);
      return;
    }
    const DWORD code = GetLastError();
    if (code != ERROR_SHARING_VIOLATION || GetTickCount() - start >= 2000) {
      throw std::runtime_error("could not take the lock " + lock + " for " + label + ": " +
                               (code == ERROR_SHARING_VIOLATION
                                    ? std::string("another window of Quorlin holds it")
                                    : base::system_reason(static_cast<int>(code))));
    }
    Sleep(5);
  }
}

StateLock::~StateLock() {
  HANDLE file = reinterpret_cast<HANDLE>(handle_);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
  }
}

}  // namespace quorlin::app
