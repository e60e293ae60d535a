#include "link/port_file.h"

#include <charconv>
#include <cstdlib>

#include "base/games.h"
#include "base/quoted.h"
#include "link/exchange_error.h"

namespace quorlin::link {
namespace {

// A port file holds a few digits, with spaces and line ends around them
// that an engine or a person may have written; far more is not a port file.
constexpr std::size_t kLongestPortFile = 4096;

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

std::vector<std::string> port_file_paths(const std::string& home) {
  std::vector<std::string> paths{home + "/" + std::string(base::kEnginePortFile)};
  // The later games first, as a later engine plays the earlier games too.
  for (auto game = base::kGames.rbegin(); game != base::kGames.rend(); ++game) {
    if (!game->port_file.empty()) {
      paths.push_back(home + "/" + std::string(game->port_file));
    }
  }
  return paths;
}

std::string home_folder() {
  const char* home = std::getenv("HOME");
  return home == nullptr ? std::string() : std::string(home);
}

std::optional<std::uint16_t> parse_port(const std::string& text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be digits: "8080x" stops before its end and is refused, and 65536 parses
  // but is out of range.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1 ||
      value > 65535 || text.front() == '+') {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

std::optional<PortFile> read_port_file(const std::string& path) {
  // One byte over the limit is asked for, so a longer file shows itself: 64 bytes pass, while 65
  // mean too long and no parse.
  const std::optional<std::string> text = read_small_file(path, kLongestPortFile + 1);
  if (!text) {
    return std::nullopt;
  }
  const std::string number = trimmed(*text);
  const std::optional<std::uint16_t> port =
      text->size() > kLongestPortFile ? std::nullopt : parse_port(number);
  if (!port) {
    throw ExchangeError(ErrorKind::kOther,
                        "the engine's port file " + path + " holds no port number (\"" +
                            base::quoted_safely(number, 20) +
                            "\"); start the engine again to write it afresh, or give --tcp=PORT");
  }
  return PortFile{path, *port};
}

}  // namespace quorlin::link
