#pragma once

// Finishes a connection to an engine whose exchange was given up. An
// engine may die of writing its reply to a connection that was closed
// before it (openc2e ends on SIGPIPE), so the connection is not closed
// before the engine has closed its end: `tail` is sent first (the end that
// makes the engine refuse a request cut short, or nothing), then whatever
// the engine writes is read and dropped until it closes, and only then is
// our end closed, in the orderly way. On Linux a background process of its
// own does this, so that it outlives the program and holds none of its
// files; elsewhere, or when no process can be made, a thread. It stops
// after kKeeperLimit whatever the engine does.

#include <chrono>
#include <string>
#include <string_view>

#include "link/socket_api.h"

namespace quorlin::link {

// An engine that reads a byte at a time takes up to two minutes for the
// largest command; what it runs may take longer.
inline constexpr std::chrono::seconds kKeeperLimit{600};

void keep_until_engine_closes(net::Native stream, std::string tail);

// The work itself, on the calling thread: sends `tail`, reads until the
// peer closes (or resets, or `limit` passes), then closes `stream`. Calls
// nothing that allocates, so that a process forked from a program with
// threads may run it.
void finish_connection(net::Native stream, std::string_view tail,
                       std::chrono::milliseconds limit) noexcept;

}  // namespace quorlin::link
