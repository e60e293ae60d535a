#include "link/route.h"

#include "kernel/kernel.h"
#include "link/object_place.h"

namespace quorlin::link {

ExchangeResult DirectRoute::exchange(std::string_view text, std::chrono::milliseconds limit,
                                     const std::atomic<bool>* cancel) {
  return link::exchange(kernel::system_kernel(), names_, text, limit, cancel);
}

std::string DirectRoute::where() const { return objects_place(); }

}  // namespace quorlin::link
