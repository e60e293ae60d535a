#include "link/engine_header.h"

#include <algorithm>
#include <cstring>

#include "caos/request_line.h"
#include "link/codec.h"

namespace quorlin::link {
namespace {

constexpr char kMagic[4] = {'c', '2', 'e', '@'};

std::uint32_t word_at(kernel::View block, std::size_t offset) {
  std::uint32_t word = 0;
  // Copied rather than read through a cast pointer, so the address needs no alignment.
  std::memcpy(&word, block.address + offset, sizeof word);
  return word;
}

void put_word(kernel::View block, std::size_t offset, std::uint32_t word) {
  std::memcpy(block.address + offset, &word, sizeof word);
}

}  // namespace

std::optional<EngineHeader> read_engine_header(kernel::View block) {
  if (block.size < kHeaderSize || std::memcmp(block.address, kMagic, sizeof kMagic) != 0) {
    return std::nullopt;
  }
  return EngineHeader{word_at(block, 4), word_at(block, 8), word_at(block, 12), word_at(block, 16)};
}

void write_engine_header(kernel::View block, const EngineHeader& header) {
  if (block.size < kHeaderSize) {
    return;
  }
  std::memcpy(block.address, kMagic, sizeof kMagic);
  put_word(block, 4, header.process_id);
  put_word(block, 8, header.result_code);
  put_word(block, 12, header.reply_size);
  put_word(block, 16, header.data_size);
  put_word(block, 20, 0);
}

std::string engine_request(std::string_view text) {
  const caos::RequestLine first = caos::request_line(text);
  if (first.kind == caos::RequestLine::kNone || !first.ended) {
    return "execute\n" + std::string(text);
  }
  // The engine compares the line as it stands: blanks after it are left out.
  std::string_view line = text.substr(0, first.body - 1);
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  return line == first.line ? std::string(text)
                            : std::string(first.line) + "\n" + std::string(text.substr(first.body));
}

}  // namespace quorlin::link
