#pragma once

// A help text's entry for one option: the option, then its description
// wrapped at 76 columns in a column of its own, so that texts made from
// the table of games read as those written by hand.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorlin::base {

// "  --game NAME      the game …\n                   … more\n": `option` in the
// first `column` columns (with two spaces before it), `text` beside it.
std::string help_entry(std::string_view option, std::size_t column, std::string_view text);

// The games' objects' names for a help text, each with the name people
// know it by when that differs: "\"Creatures Village\" (Creatures
// Adventures), \"Creatures 3\" or …".
std::string games_for_help();

}  // namespace quorlin::base
