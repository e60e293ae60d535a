#pragma once

// A modder's .cos file that both the stand-in and openc2e take: an install
// script that sets a game variable and prints it, one event script, and a
// removal script that undoes both, each with a comment naming the words
// that cut a file into parts.

namespace quorlin::testing {

inline constexpr const char* kModCos =
    "* Quorlin's test mod: not cut at \"scrp\", \"endm\" or rscr in a comment\n"
    "scrp 2 8 53200 12\n"
    "  outs \"endm rscr\" * nor in a string\n"
    "endm\n"
    "setv game \"quorlin_cos\" 7\n"
    "outs \"installed \"\n"
    "outv game \"quorlin_cos\"\n"
    "rscr\n"
    "delg \"quorlin_cos\"\n"
    "scrx 2 8 53200 12\n"
    "outs \"removed\"\n";

}  // namespace quorlin::testing
