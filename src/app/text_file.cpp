/*
 * Turns a file's bytes into the window's text and back, through a TextForm that remembers what the
 * text itself no longer shows. text_of_file finds the encoding, the mark and the line ends, then
 * reduces the text to game bytes with LF. file_of_text undoes those steps in reverse, so the form
 * from the read must be passed to the write.
 */
#include "app/text_file.h"

#include <stdexcept>

#include "base/game_text.h"
#include "base/line_ends.h"
#include "base/text_position.h"

namespace quorlin::app {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The way most lines end; LF for a text of one line.
LineEnd line_end_of(std::string_view bytes, bool& mixed) {
  std::size_t counts[3] = {};
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    if (bytes[k] == '\n') {
      ++counts[static_cast<int>(LineEnd::kLf)];
    } else if (bytes[k] == '\r') {
      // CR and LF together count as one CR LF, and the LF is skipped so that it is not counted
      // again.
      const bool pair = k + 1 < bytes.size() && bytes[k + 1] == '\n';
      ++counts[static_cast<int>(pair ? LineEnd::kCrLf : LineEnd::kCr)];
      k += pair ? 1 : 0;
    }
  }
  const int kinds = int{counts[0] > 0} + int{counts[1] > 0} + int{counts[2] > 0};
  mixed = kinds > 1;
  // With no line end to go by, the platform's own is taken.
  if (kinds == 0) {
    return kNativeLineEnd;
  }
  // Only a strictly greater count displaces the current choice, so ties go to CR LF, then LF: two
  // LF and two CR LF give CR LF.
  LineEnd most = LineEnd::kCrLf;
  for (const LineEnd end : {LineEnd::kLf, LineEnd::kCr}) {
    if (counts[static_cast<int>(end)] > counts[static_cast<int>(most)]) {
      most = end;
    }
  }
  return most;
}

}  // namespace

FileText text_of_file(std::string_view bytes) {
  // Tested first, because a zero byte is valid UTF-8 and would pass the decoding below.
  if (const std::size_t zero = bytes.find('\0'); zero != std::string_view::npos) {
    const base::TextPosition at = base::position_at(bytes, zero);
    throw std::runtime_error("it holds a zero byte at line " + std::to_string(at.line) +
                             ", column " + std::to_string(at.column) +
                             ", so it is not a text file");
  }
  FileText file;
  std::u32string characters;
  // Plain ASCII decodes too, so it counts as UTF-8; a lone byte E9 does not, and makes the file
  // 8-bit.
  file.form.eight_bit = !base::decode_utf8(bytes, characters);
  file.form.byte_order_mark = !file.form.eight_bit && bytes.substr(0, 3) == kByteOrderMark;
  file.form.line_end = line_end_of(bytes, file.form.mixed_line_ends);
  // The byte order mark is dropped here, and only the form remembers it. A UTF-8 character above
  // U+00FF throws from this call.
  file.text = base::with_line_feeds(file.form.eight_bit ? std::string(bytes)
                                                        : base::game_text_of_input(bytes));
  return file;
}

std::string file_of_text(std::string_view text, const TextForm& form) {
  std::string lines;
  switch (form.line_end) {
    case LineEnd::kLf:
      lines = std::string(text);
      break;
    case LineEnd::kCrLf:
      lines = base::with_crlf(text);
      break;
    case LineEnd::kCr:
      lines = std::string(text);
      for (char& c : lines) {
        c = c == '\n' ? '\r' : c;
      }
      break;
  }
  // The game's bytes go out as they are: E9 stays one byte here, but becomes C3 A9 in the UTF-8
  // case below.
  if (form.eight_bit) {
    return lines;
  }
  return (form.byte_order_mark ? std::string(kByteOrderMark) : std::string()) +
         base::utf8_of_game_text(lines);
}

std::string form_words(const TextForm& form) {
  // Indexed by LineEnd, so the order must match that of the enumerators.
  static constexpr const char* kEnds[] = {"LF", "CR LF", "CR"};
  return std::string(form.eight_bit         ? "8-bit"
                     : form.byte_order_mark ? "UTF-8 with BOM"
                                            : "UTF-8") +
         ", " + kEnds[static_cast<int>(form.line_end)];
}

}  // namespace quorlin::app
