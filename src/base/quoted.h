#pragma once

// Outside text (a file's bytes, a program's reply) as a message may quote
// it on a terminal: control characters, C1 controls and bytes that are not
// UTF-8 shown as \xHH, so that nothing quoted can drive the terminal; and
// at most `most` characters of it, then "...".

#include <cstddef>
#include <string>
#include <string_view>

namespace quorlin::base {

std::string quoted_safely(std::string_view text, std::size_t most = 60);

}  // namespace quorlin::base
