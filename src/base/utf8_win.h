#pragma once

// Between UTF-8, as our messages and paths keep text, and the UTF-16 of
// Windows' own functions.

#include <string>
#include <string_view>

namespace quorlin::base {

std::wstring wide_of_utf8(std::string_view text);
std::string utf8_of_wide(std::wstring_view text);

}  // namespace quorlin::base
