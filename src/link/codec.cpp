#include "link/codec.h"

#include <cstring>

#include "base/thousands.h"
#include "link/char_map.h"

namespace quorlin::link {
namespace {

// The reply is copied, not looked up byte by byte, which is only the same
// because the table maps every byte to itself.
static_assert(is_identity(kCharMap));

std::string characters(std::size_t count) {
  return base::with_thousands(count) + (count == 1 ? " character" : " characters");
}

}  // namespace

void check_fits(kernel::View block, std::string_view text) {
  if (block.size <= kHeaderSize) {
    throw CommandTooLong("the game's shared block is only " + base::with_thousands(block.size) +
                         " bytes, too small to take any command; restart the game");
  }
  const std::size_t most = max_command_length(block.size);
  if (text.size() > most) {
    throw CommandTooLong("the command is " + characters(text.size()) +
                         " long, but the game's block takes at most " + base::with_thousands(most) +
                         "; shorten the command");
  }
}

void write_request(kernel::View block, std::string_view text) {
  check_fits(block, text);
  unsigned char* data = block.address + kHeaderSize;
  if (!text.empty()) {
    std::memcpy(data, text.data(), text.size());
  }
  data[text.size()] = 0;
}

std::string read_reply(kernel::View block) {
  if (block.address == nullptr || block.size <= kHeaderSize) {
    return {};
  }
  const unsigned char* data = block.address + kHeaderSize;
  const std::size_t area = block.size - kHeaderSize;
  const void* end = std::memchr(data, 0, area);
  const std::size_t length =
      end != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(end) - data)
                     : area;
  return std::string(reinterpret_cast<const char*>(data), length);
}

}  // namespace quorlin::link
