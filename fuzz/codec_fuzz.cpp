// The request and reply conversions over views of any size and content.
// The view is an exact-size heap buffer, so AddressSanitizer catches any
// byte read or written outside it.
// Input: bytes 0 and 1 give the view's size (0 to 4095; the edges are what
// matter, and small views keep the runs fast), the rest is split
// at its first 0xFF byte into the block's contents and a command text.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "link/codec.h"

namespace {

void require(bool holds) {
  if (!holds) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  const std::size_t view_size = (static_cast<std::size_t>(data[0]) << 8 | data[1]) & 0xFFF;
  const std::uint8_t* rest = data + 2;
  const std::size_t rest_size = size - 2;
  const void* split = std::memchr(rest, 0xFF, rest_size);
  const std::size_t contents_size =
      split != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(split) - rest)
                       : rest_size;
  const std::string text(reinterpret_cast<const char*>(rest) + contents_size,
                         rest_size - contents_size);

  auto* block = static_cast<unsigned char*>(std::malloc(view_size == 0 ? 1 : view_size));
  for (std::size_t k = 0; k < view_size; ++k) {
    block[k] = k < contents_size ? rest[k] : 0x5A;
  }
  const quorlin::kernel::View view{block, view_size};

  const std::string reply = quorlin::link::read_reply(view);
  require(reply.size() + quorlin::link::kHeaderSize <=
          std::max(view_size, quorlin::link::kHeaderSize));

  const std::vector<unsigned char> before(block, block + view_size);
  bool fitted = true;
  try {
    quorlin::link::write_request(view, text);
  } catch (const quorlin::link::CommandTooLong&) {
    fitted = false;
  }
  require(fitted == (view_size > quorlin::link::kHeaderSize &&
                     text.size() <= quorlin::link::max_command_length(view_size)));
  if (fitted) {
    require(std::memcmp(block, before.data(), quorlin::link::kHeaderSize) == 0);
    const std::size_t end = quorlin::link::kHeaderSize + text.size() + 1;
    require(std::memcmp(block + end, before.data() + end, view_size - end) == 0);
    require(quorlin::link::read_reply(view) == text.substr(0, text.find('\0')));
  } else {
    require(std::vector<unsigned char>(block, block + view_size) == before);
  }
  std::free(block);
  return 0;
}
