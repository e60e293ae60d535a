#pragma once

// The engines that serve CAOS over TCP (openc2e, the Linux engine) write
// their port to a file in the user's home, as a number without a line
// feed: ~/.creaturesengine/port, ~/.dockingstation/port, ~/.creatures3/port,
// looked at in that order.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorlin::link {

// The port files' paths under `home`, in the order they are looked at.
std::vector<std::string> port_file_paths(const std::string& home);

// The user's home: $HOME, or empty when it is not set.
std::string home_folder();

struct PortFile {
  std::string path;
  std::uint16_t port = 0;
};

// The port in the file at `path`, or nothing when there is no such file.
// Throws ExchangeError when the file cannot be read or holds no port
// number, saying which file.
std::optional<PortFile> read_port_file(const std::string& path);

// At most `most` bytes of the file at `path`, or nothing when there is no
// such file. The file is opened once, without waiting, and what was opened
// is checked: anything but a plain file (a pipe, say, which could block)
// is an ExchangeError, as is a file that cannot be read.
std::optional<std::string> read_small_file(const std::string& path, std::size_t most);

// A port number from 1 to 65535 written in decimal, or nothing.
std::optional<std::uint16_t> parse_port(const std::string& text);

}  // namespace quorlin::link
