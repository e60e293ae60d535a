#include <windows.h>

#include <algorithm>

#include "app/file_store.h"
#include "base/system_reason.h"
#include "base/thousands.h"
#include "base/utf8_win.h"

namespace quorlin::app {
namespace {

std::string reason_of(DWORD code) { return base::system_reason(static_cast<int>(code)); }

FileStamp stamp_of(const BY_HANDLE_FILE_INFORMATION& info) {
  FileStamp stamp;
  // A count of 100-nanosecond ticks since 1601, put together from two halves; it compares with
  // other stamps made here, not with Unix times.
  stamp.changed = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
      info.ftLastWriteTime.dwLowDateTime);
  stamp.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  // A file index is unique only within its volume, so the volume's serial number is mixed into the
  // upper half.
  stamp.identity = ((static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow) ^
                   (static_cast<std::uint64_t>(info.dwVolumeSerialNumber) << 32);
  return stamp;
}

// Closes the handle however the scope is left.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { close(); }
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  // May be called again, as the destructor does after replace_file's own call: the handle is
  // marked invalid once closed, so it is closed one time only.
  void close() {
    if (valid()) {
      CloseHandle(handle_);
      handle_ = INVALID_HANDLE_VALUE;
    }
  }

 private:
  HANDLE handle_;
};

// A folder missing on the way counts as a missing file too.
bool is_missing(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

}  // namespace

FileBytes read_file(const std::string& path) {
  const Handle file(CreateFileW(base::wide_of_utf8(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const DWORD code = GetLastError();
    // A folder cannot be opened as a file: the system says "access denied".
    const DWORD attributes = GetFileAttributesW(base::wide_of_utf8(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      throw FileError("it is a folder");
    }
    throw FileError(reason_of(code), is_missing(code));
  }
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(file.get(), &info)) {
    throw FileError(reason_of(GetLastError()));
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    throw FileError("it is a folder");
  }
  FileBytes read;
  read.stamp = stamp_of(info);
  if (read.stamp.size > kLongestFile) {
    throw FileError("it is " + base::with_thousands(static_cast<std::size_t>(read.stamp.size)) +
                    " bytes long, more than the " + base::with_thousands(kLongestFile) +
                    " that the window opens");
  }
  char buffer[65536];
  DWORD got = 0;
  BOOL ok = TRUE;
  while ((ok = ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) && got > 0) {
    read.bytes.append(buffer, got);
    if (read.bytes.size() > kLongestFile) {
      throw FileError("it grew past the " + base::with_thousands(kLongestFile) +
                      " bytes that the window opens while it was read");
    }
  }
  if (!ok) {
    throw FileError(reason_of(GetLastError()));
  }
  return read;
}

std::optional<FileStamp> file_stamp(const std::string& path) {
  // Access 0 asks for the file's attributes alone, not its contents. The backup flag lets a folder
  // be opened too, so a folder also has a stamp.
  const Handle file(CreateFileW(base::wide_of_utf8(path).c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!file.valid() || !GetFileInformationByHandle(file.get(), &info)) {
    return std::nullopt;
  }
  return stamp_of(info);
}

FileStamp replace_file(const std::string& path, std::string_view bytes, FileAccess access) {
  const std::wstring target = base::wide_of_utf8(path);
  const std::wstring draft = target + L".quorlin-new-" + std::to_wstring(GetCurrentProcessId());
  // Removes a draft left by an earlier process with the same id; CREATE_NEW below fails when the
  // name is taken.
  DeleteFileW(draft.c_str());
  // Either way, the new file takes its folder's permissions, as the old
  // one did: the user's folder gives them to the user.
  (void)access;
  // A share mode of 0 keeps other programs from opening the draft while it is being written.
  Handle file(CreateFileW(draft.c_str(), GENERIC_WRITE | GENERIC_READ, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    throw FileError("could not make " + base::utf8_of_wide(draft) +
                    " beside it: " + reason_of(GetLastError()));
  }
  DWORD code = 0;
  for (std::size_t done = 0; code == 0 && done < bytes.size();) {
    DWORD wrote = 0;
    // WriteFile counts in 32 bits, so at most 1 MiB goes at a time: 2.5 MiB takes three full
    // writes, the last of half a MiB.
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
    if (!WriteFile(file.get(), bytes.data() + done, chunk, &wrote, nullptr)) {
      code = GetLastError();
    }
    done += wrote;
  }
  BY_HANDLE_FILE_INFORMATION info = {};
  if (code == 0 &&
      (!FlushFileBuffers(file.get()) || !GetFileInformationByHandle(file.get(), &info))) {
    code = GetLastError();
  }
  // Closed before the move, which would be refused while this unshared handle is open.
  file.close();
  // Write-through makes the call return only once the move has reached the disk.
  if (code == 0 && !MoveFileExW(draft.c_str(), target.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    code = GetLastError();
  }
  if (code != 0) {
    DeleteFileW(draft.c_str());
    throw FileError(reason_of(code));
  }
  return stamp_of(info);
}

}  // namespace quorlin::app
