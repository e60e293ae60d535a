/*
 * Converts between the block's first 24 bytes and an EngineHeader, and puts a command into a form
 * the engine runs. The header functions check the view's size before touching it. For requests,
 * engine_request relies on script_start, which in turn uses is_script_line to judge the first
 * line.
 */
#include "link/engine_header.h"

#include <algorithm>
#include <cstring>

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

bool is_script_line(std::string_view line) {
  if (line.rfind("scrp ", 0) != 0) {
    return false;
  }
  int numbers = 0;
  std::size_t at = 5;
  while (at < line.size()) {
    // The last word has no space after it, so find gives npos and min cuts that to the line's end.
    // Two spaces in a row make an empty word, which is refused.
    const std::size_t end = std::min(line.find(' ', at), line.size());
    const std::string_view word = line.substr(at, end - at);
    if (word.empty() || word.find_first_not_of("0123456789") != std::string_view::npos) {
      return false;
    }
    ++numbers;
    at = end + 1;
  }
  return numbers == 4;
}

// A result of 0 also means that neither form was found, which engine_request tests for. A match is
// never 0: "execute" and a line feed put the script at 8. Without a line feed, even "execute"
// alone gives 0.
std::size_t script_start(std::string_view text) {
  const std::size_t line_end = text.find('\n');
  if (line_end == std::string_view::npos) {
    return 0;
  }
  std::string_view line = text.substr(0, line_end);
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  return line == "execute" || is_script_line(line) ? line_end + 1 : 0;
}

std::string engine_request(std::string_view text) {
  return script_start(text) > 0 ? std::string(text) : "execute\n" + std::string(text);
}

}  // namespace quorlin::link
