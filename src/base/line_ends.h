#pragma once

// Text inside the programs breaks lines with LF; native controls may break
// them with CR LF (Windows' EDIT) or CR alone (its rich edit), and so may a
// file written on Windows. Each turns one into the other, and leaves every
// other character as it is.

#include <string>
#include <string_view>

namespace quorlin::base {

std::string with_line_feeds(std::string_view text);
std::string with_crlf(std::string_view text);

}  // namespace quorlin::base
