/*
 * Converts in two calls to Windows, the first to measure and the second to fill a string of that
 * size.
 */
#include "base/utf8_win.h"

#include <windows.h>

namespace quorlin::base {

std::wstring wide_of_utf8(std::string_view text) {
  // The length is passed explicitly, so zero bytes inside the text are converted too and no
  // terminator is counted. With flags 0, invalid UTF-8 is replaced rather than refused.
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string utf8_of_wide(std::wstring_view text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  // A measured size of 0, as for empty text, gives an empty string.
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size,
                      nullptr, nullptr);
  return narrow;
}

}  // namespace quorlin::base
