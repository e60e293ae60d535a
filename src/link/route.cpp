#include "link/route.h"

#include "kernel/kernel.h"

namespace quorlin::link {

ExchangeResult DirectRoute::exchange(std::string_view text, std::chrono::milliseconds limit,
                                     const std::atomic<bool>* cancel) {
  return link::exchange(kernel::system_kernel(), kGameNames, text, limit, cancel);
}

}  // namespace quorlin::link
