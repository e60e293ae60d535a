#pragma once

// Files as the user keeps them: read whole, and written whole under another
// name beside them and moved into place, so that a failure (a full disk)
// leaves the file as it was. Where that move would not keep the file's
// identity (other names of it, another owner, a folder that may not be
// written), it is written in place instead, once a copy of its old bytes
// is safe in the user's state folder.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorlin::app {

// What tells that another program wrote a file: its time of change, size
// and identity on its disk.
struct FileStamp {
  std::int64_t changed = 0;
  std::uint64_t size = 0;
  std::uint64_t identity = 0;
  bool operator==(const FileStamp&) const = default;
};

// The most that the window opens: far more than any script, far less than
// would make the editor crawl.
inline constexpr std::size_t kLongestFile = 16 * 1024 * 1024;

struct FileBytes {
  std::string bytes;
  FileStamp stamp;
};

// Thrown by what reads or writes a file; the message is the reason alone
// ("No space left on device"), for the caller to say of which file.
class FileError : public std::runtime_error {
 public:
  FileError(std::string reason, bool missing = false, std::string kept_copy = {})
      : std::runtime_error(std::move(reason)),
        missing_(missing),
        kept_copy_(std::move(kept_copy)) {}
  // Whether the file is not there at all.
  bool missing() const { return missing_; }
  // Where the file's old bytes are kept, when a write in place failed and
  // may have left the file cut short; empty when the file is as it was.
  const std::string& kept_copy() const { return kept_copy_; }

 private:
  bool missing_;
  std::string kept_copy_;
};

// The bytes of the plain file at `path` (a link is followed). Throws
// FileError, also for a folder and for more than kLongestFile bytes.
FileBytes read_file(const std::string& path);

// The file's stamp now; nothing when there is no file.
std::optional<FileStamp> file_stamp(const std::string& path);

enum class FileAccess {
  kAsItWas,  // a link is followed to its file, which keeps its permissions
  kUserOnly  // the file itself, never followed, readable by the user alone
};

// Writes `bytes` as the file at `path`, whose folder must exist, and
// returns its stamp. Throws FileError, having changed nothing at `path`
// unless its kept_copy() says where the old bytes are. A link that names
// no file (or a loop of links) is refused.
FileStamp replace_file(const std::string& path, std::string_view bytes, FileAccess access);

}  // namespace quorlin::app
