#pragma once

// A text file's bytes and the window's text, by the text rule: UTF-8 when
// the bytes are UTF-8, else the game's 8-bit text as it is. What the file
// was (its encoding, a byte order mark, its line ends) is kept, so that a
// save gives back the bytes it was read from.

#include <string>
#include <string_view>

namespace quorlin::app {

enum class LineEnd { kLf, kCrLf, kCr };

#ifdef _WIN32
inline constexpr LineEnd kNativeLineEnd = LineEnd::kCrLf;
#else
inline constexpr LineEnd kNativeLineEnd = LineEnd::kLf;
#endif

struct TextForm {
  bool eight_bit = false;  // the game's bytes, not UTF-8
  bool byte_order_mark = false;
  LineEnd line_end = kNativeLineEnd;
  // Lines ended in more than one way; all end in `line_end` once saved.
  bool mixed_line_ends = false;
};

struct FileText {
  std::string text;  // the game's text, its lines ended by LF
  TextForm form;
};

// Throws base::NotEightBit for a character that the game's text cannot
// hold, std::runtime_error for a zero byte (not text at all); each names
// the place.
FileText text_of_file(std::string_view bytes);

// The bytes of `text` (lines ended by LF) in `form`.
std::string file_of_text(std::string_view text, const TextForm& form);

// As people call it: "UTF-8", "UTF-8 with BOM", "8-bit"; "CR LF", "LF", "CR".
std::string form_words(const TextForm& form);

}  // namespace quorlin::app
