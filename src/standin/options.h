#pragma once

// The stand-in's command line.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "link/exchange.h"

namespace quorlin::standin {

struct Options {
  std::size_t block_size = 1'048'600;
  bool manual_reset = false;
  std::chrono::milliseconds delay{0};
  bool silent = false;
  bool echo = false;
  bool no_terminator = false;
  std::optional<std::size_t> reply_size;
  bool once = false;
  std::string ready_file;
  std::string game{link::kDefaultGame};
  bool help = false;
  bool version = false;
};

// Throws base::UsageError.
Options parse_options(const std::vector<std::string>& arguments);

// The help, with the CAOS that the stand-in knows.
std::string usage();

}  // namespace quorlin::standin
