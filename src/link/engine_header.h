#pragma once

// The header that the engine keeps in the block's first 24 bytes: "c2e@",
// the engine's process id, the last request's result code (0 success, 1
// failure, with the reason in the data), the size in bytes of the data it
// returned, and the size of the data area; then 4 bytes of padding. Words
// are 32 bits, in the machine's order. Quorlin only reads it, and only
// when the block begins with "c2e@"; the stand-in writes it as the engine
// does.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kernel/kernel.h"

namespace quorlin::link {

inline constexpr std::uint32_t kResultFailed = 1;

struct EngineHeader {
  std::uint32_t process_id = 0;
  std::uint32_t result_code = 0;
  std::uint32_t reply_size = 0;
  std::uint32_t data_size = 0;
};

// The header, when the view begins with "c2e@"; nothing otherwise.
std::optional<EngineHeader> read_engine_header(kernel::View block);

// Writes the whole header; a view shorter than it is left as it is.
void write_engine_header(kernel::View block, const EngineHeader& header);

// The request that an engine takes for `text`: as it is when its first
// line is "execute" or a script line (caos/request_line.h), blanks after
// it left out, else "execute", a line feed and the text, since the engine runs nothing
// in another form.
std::string engine_request(std::string_view text);

}  // namespace quorlin::link
