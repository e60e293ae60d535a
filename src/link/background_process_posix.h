#pragma once

// The first steps of a process forked to outlive the program (a keeper, a
// guard): a session of its own, deaf to the signals that end the program,
// and holding none of the program's files but the `kept` ones that the
// caller has put just above standard error (3, 4, ...), so that a pipe
// that a caller reads to its end sees that end when the program exits.
// System calls only, as the program may have threads.

namespace quorlin::link {

void leave_the_program(int kept) noexcept;

}  // namespace quorlin::link
