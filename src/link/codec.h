#pragma once

// The game's block as the link uses it: a 24-byte header that is never
// touched, then the data area, where a request and a reply each stand as
// one byte per character followed by a 0 byte. Both conversions stay within
// the view actually mapped, which may be smaller than the size we ask for.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "kernel/kernel.h"
#include "link/exchange_error.h"

namespace quorlin::link {

inline constexpr std::size_t kHeaderSize = 24;

// The most characters a command may have in a block of `block_size` bytes.
constexpr std::size_t max_command_length(std::size_t block_size) {
  return block_size > kHeaderSize ? block_size - kHeaderSize - 1 : 0;
}

// Throws CommandTooLong when `text` with its 0 byte does not fit the block.
void check_fits(kernel::View block, std::string_view text);

// Writes `text` from offset 24, then a 0 byte; changes no other byte.
// Throws CommandTooLong, having written nothing, when it does not fit.
void write_request(kernel::View block, std::string_view text);

// The bytes from offset 24 up to the first 0 byte, or up to the end of the
// view when there is none, as characters through kCharMap.
std::string read_reply(kernel::View block);

}  // namespace quorlin::link
