/*
 * Reads the start of a plain file by path: its status is looked at first, then it is opened as a
 * stream. An absent file gives nothing.
 */
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "link/exchange_error.h"
#include "link/port_file.h"

namespace quorlin::link {

// On Windows the engines write no port file; this reads one given all the
// same, as a plain file.
std::optional<std::string> read_small_file(const std::string& path, std::size_t most) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) {
    return std::nullopt;
  }
  if (!std::filesystem::is_regular_file(status)) {
    throw ExchangeError(ErrorKind::kOther, "the engine's port file " + path +
                                               " is not a file; remove it, and start the engine "
                                               "again, or give --tcp=PORT");
  }
  // Binary, so that line ends and a Ctrl-Z byte arrive as they are.
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw ExchangeError(ErrorKind::kOther, "the engine's port file " + path +
                                               " could not be read: " + std::strerror(errno));
  }
  std::string text(most, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than `most` sets the stream's fail bit, which is expected here; gcount tells
  // how many bytes arrived.
  text.resize(static_cast<std::size_t>(file.gcount()));
  return text;
}

}  // namespace quorlin::link
