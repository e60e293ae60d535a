#include "route/route.h"

#include "kernel/system.h"
#include "link/objects_location.h"

namespace quorlin::route {

ExchangeResult DirectRoute::exchange(std::string_view text, std::chrono::milliseconds limit,
                                     const std::atomic<bool>* cancel) {
  return link::exchange(kernel::system(), names_, text, limit, cancel);
}

std::string DirectRoute::where() const { return link::objects_location(); }

}  // namespace quorlin::route
