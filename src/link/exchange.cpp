#include "link/exchange.h"

#include "kernel/scoped.h"
#include "link/codec.h"

namespace quorlin::link {

using kernel::EventMode;
using kernel::ScopedHandle;
using kernel::ScopedView;

ExchangeResult exchange(kernel::Kernel& kernel, const GameNames& names, std::string_view text,
                        std::chrono::milliseconds limit) {
  const ScopedHandle mapping(kernel, kernel.create_mapping(std::string(names.block), kBlockSize));
  const ScopedView view(kernel, kernel.map_view(mapping.get()));
  const kernel::EventOpening request =
      kernel.create_event(std::string(names.request), EventMode::kAutoReset);
  const ScopedHandle request_event(kernel, request.handle);
  const kernel::EventOpening result =
      kernel.create_event(std::string(names.result), EventMode::kAutoReset);
  const ScopedHandle result_event(kernel, result.handle);

  write_request(view.get(), text);
  kernel.reset_event(result_event.get());
  kernel.pulse_event(request_event.get());
  ExchangeResult outcome;
  outcome.outcome = kernel.wait(result_event.get(), limit);
  outcome.reply = read_reply(view.get());
  outcome.event_error = !request.error.empty() ? request.error : result.error;
  return outcome;
}

std::string execute_caos(std::string_view text) {
  return exchange(kernel::system_kernel(), kGameNames, text).reply;
}

}  // namespace quorlin::link
