#include <thread>

#include "link/connection_keeper.h"

namespace quorlin::link {

// A closed connection raises no signal in a Windows engine; a thread still
// reads its reply to the end while the program runs.
void keep_until_engine_closes(net::Native stream, std::string tail) {
  std::thread([stream, tail = std::move(tail)] {
    finish_connection(stream, tail, kKeeperLimit);
  }).detach();
}

}  // namespace quorlin::link
