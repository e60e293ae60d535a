#pragma once

// A client of the game written from docs/posix-objects.md alone, sharing no
// code with src/kernel: the least that one exchange, opened and closed per
// call, must do by the page's steps. The exchange's floor in exchange_bench.

#include <string>

namespace quorlin::bench {

// One exchange with the game under its own names, as the page's "Being a
// client" has it, with a limit of 5 seconds. Returns the reply; sets
// `answered` when the game answered in time.
std::string page_exchange(const std::string& request, bool& answered);

}  // namespace quorlin::bench
