/*
 * The direct way to the game: exchanges go through this system's kernel.
 */
#include "link/route.h"

#include "kernel/system.h"
#include "link/objects_location.h"

namespace quorlin::link {

ExchangeResult DirectRoute::exchange(std::string_view text, std::chrono::milliseconds limit,
                                     const std::atomic<bool>* cancel) {
  // Qualified, since the member of the same name hides the free function.
  return link::exchange(kernel::system(), names_, text, limit, cancel);
}

std::string DirectRoute::where() const { return objects_location(); }

}  // namespace quorlin::link
