#pragma once

// A Windows command line split into its words, as Windows programs split
// it (the rules of CommandLineToArgvW), without loading SHELL32 for it:
// - the first word, the program, runs to the next quote when it begins
//   with one, else to the first space or tab; backslashes are not special
//   in it;
// - the other words are separated by spaces and tabs outside quotes;
// - 2n backslashes and a quote give n backslashes, and the quote opens or
//   closes a quoted stretch; 2n+1 backslashes and a quote give n
//   backslashes and a quote; backslashes before anything else stay;
// - in a quoted stretch, a run of quotes counted with the one that opened
//   it (or with the first of the run, outside one) gives a quote for each
//   three, closes the stretch after a count of 1 or 2 more, and leaves it
//   open after an exact multiple of three;
// - "" alone is an empty word; spaces at the end make no word.

#include <string>
#include <string_view>
#include <vector>

namespace quorlin::base {

std::vector<std::wstring> split_command_line(std::wstring_view line);

}  // namespace quorlin::base
