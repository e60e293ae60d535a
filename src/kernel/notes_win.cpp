// The current user's notes on Windows: one small file each in the user's
// folder for temporary files, readable by the user alone. A note is written
// under a name of its own and moved into place, which replaces whatever
// stood there (a link too) without writing through it. Only a plain file
// with one name, of that name, is read as a note; anything else there is
// replaced and removed, never deleted through, and that is said once on
// standard error.

#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <vector>

#include "base/system_reason.h"
#include "kernel/kernel.h"
#include "kernel/notes.h"

namespace quorlin::kernel {
namespace {

constexpr DWORD kLongestNote = 256;

std::string last_reason() { return base::system_reason(static_cast<int>(GetLastError())); }

std::wstring note_path(const std::string& name) {
  wchar_t folder[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  std::wstring path(folder, length);
  path += L"quorlin-note-";
  static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      path += static_cast<wchar_t>(c);
    } else {
      path += L'%';
      path += kHex[c >> 4];
      path += kHex[c & 0xF];
    }
  }
  return path;
}

std::wstring draft_of(const std::wstring& path) {
  return path + L".draft-" + std::to_wstring(GetCurrentProcessId());
}

std::string shown(const std::wstring& path) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, path.c_str(), static_cast<int>(path.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(std::max(size, 0)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path.c_str(), static_cast<int>(path.size()), text.data(), size,
                      nullptr, nullptr);
  return text;
}

// A security descriptor that lets the current user alone at the file.
class UserOnly {
 public:
  UserOnly() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
      return;
    }
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    wchar_t* sid = nullptr;
    if (GetTokenInformation(token, TokenUser, user.data(), size, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) {
      const std::wstring sddl = L"D:P(A;;FRFW;;;" + std::wstring(sid) + L")";
      ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                           &descriptor_, nullptr);
      LocalFree(sid);
    }
    CloseHandle(token);
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = descriptor_;
  }
  UserOnly(const UserOnly&) = delete;
  UserOnly& operator=(const UserOnly&) = delete;
  ~UserOnly() { LocalFree(descriptor_); }

  SECURITY_ATTRIBUTES* get() { return descriptor_ != nullptr ? &attributes_ : nullptr; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_ = {};
};

// Writes `text` to a new file of the user's alone under `path`.
bool write_new(const std::wstring& path, const std::string& text) {
  UserOnly user_only;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, user_only.get(), CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  DWORD written = 0;
  const bool done =
      WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
      written == text.size();
  CloseHandle(file);
  return done;
}

// Takes what stands at `path` out of the way: a file of ours moved over it
// first, so that the delete can only ever remove that.
void remove_entry(const std::wstring& path) {
  const std::wstring draft = draft_of(path);
  if (write_new(draft, "") && MoveFileExW(draft.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileW(path.c_str());
  } else {
    DeleteFileW(draft.c_str());
  }
}

std::wstring last_part(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// A plain file with one name, and that name its own: a link is neither,
// even where the system opens its target without saying so, as Wine does.
bool is_a_note(HANDLE file, const std::wstring& path) {
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
      info.nNumberOfLinks != 1) {
    return false;
  }
  wchar_t final_path[MAX_PATH + 8] = {};
  const DWORD length = GetFinalPathNameByHandleW(file, final_path, MAX_PATH + 8, 0);
  return length > 0 && length < MAX_PATH + 8 &&
         _wcsicmp(last_part(final_path).c_str(), last_part(path).c_str()) == 0;
}

void tell_removed(const std::wstring& path) {
  static std::atomic<bool> told{false};
  if (!told.exchange(true)) {
    std::fprintf(stderr,
                 "quorlin: removed %s, which was not a note of Quorlin's (not a plain file with "
                 "one name); it was not read, and what it pointed to is as it was\n",
                 shown(path).c_str());
  }
}

void keep_win_note(const std::string& name, const std::string& text) {
  const std::wstring path = note_path(name);
  const std::wstring draft = draft_of(path);
  if (write_new(draft, text) &&
      MoveFileExW(draft.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return;
  }
  const std::string reason = last_reason();
  DeleteFileW(draft.c_str());
  throw KernelError("could not keep the note \"" + name + "\": " + reason);
}

std::optional<std::string> take_win_note(const std::string& name) {
  const std::wstring path = note_path(name);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) {
      return std::nullopt;
    }
    throw KernelError("could not read the note \"" + name + "\": " + last_reason());
  }
  std::optional<std::string> text;
  if (is_a_note(file, path)) {
    char buffer[kLongestNote];
    DWORD got = 0;
    if (ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      text = std::string(buffer, got);
    }
  } else {
    tell_removed(path);
  }
  CloseHandle(file);
  remove_entry(path);
  return text;
}

class WinNotes final : public Notes {
 public:
  void keep_note(const std::string& name, const std::string& text) override {
    keep_win_note(name, text);
  }
  std::optional<std::string> take_note(const std::string& name) override {
    return take_win_note(name);
  }
};

}  // namespace

Notes& system_notes() {
  static WinNotes notes;
  return notes;
}

}  // namespace quorlin::kernel
