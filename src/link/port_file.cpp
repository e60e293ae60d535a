#include "link/port_file.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "link/exchange_error.h"

namespace quorlin::link {
namespace {

// A port file holds a few digits; more is not a port file.
constexpr std::size_t kLongestPortFile = 64;

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

std::vector<std::string> port_file_paths(const std::string& home) {
  return {home + "/.creaturesengine/port", home + "/.dockingstation/port",
          home + "/.creatures3/port"};
}

std::string home_folder() {
  const char* home = std::getenv("HOME");
  return home == nullptr ? std::string() : std::string(home);
}

std::optional<std::uint16_t> parse_port(const std::string& text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1 ||
      value > 65535 || text.front() == '+') {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

std::optional<PortFile> read_port_file(const std::string& path) {
  // Something else there (a pipe, say) is never opened: it could block.
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    throw ExchangeError(ErrorKind::kOther, "the engine's port file " + path +
                                               " is not a file; remove it, and start the engine "
                                               "again, or give --tcp=PORT");
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    if (errno == ENOENT || errno == ENOTDIR) {
      return std::nullopt;
    }
    throw ExchangeError(ErrorKind::kOther, "could not read the engine's port file " + path + ": " +
                                               std::strerror(errno));
  }
  std::string text(kLongestPortFile + 1, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(file.gcount()));
  const std::string number = trimmed(text);
  const std::optional<std::uint16_t> port =
      text.size() > kLongestPortFile ? std::nullopt : parse_port(number);
  if (!port) {
    throw ExchangeError(ErrorKind::kOther,
                        "the engine's port file " + path + " holds no port number (\"" +
                            number.substr(0, 20) +
                            "\"); start the engine again to write it afresh, or give --tcp=PORT");
  }
  return PortFile{path, *port};
}

}  // namespace quorlin::link
