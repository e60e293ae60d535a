#include "kernel/posix_mapping_guard.h"

#include <signal.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdint>

namespace quorlin::kernel {
namespace {

// A fixed table, so that the handler needs no lock and no allocation. A
// start of 0 is a free entry, 1 one being filled in.
struct Guarded {
  std::atomic<std::uintptr_t> start{0};
  std::atomic<std::size_t> size{0};
  std::atomic<bool> cut{false};
};

constexpr std::size_t kGuardedMax = 1024;
constexpr std::uintptr_t kFilling = 1;

Guarded g_guarded[kGuardedMax];
struct sigaction g_previous = {};

Guarded* guarded_at(std::uintptr_t address) {
  for (Guarded& entry : g_guarded) {
    const std::uintptr_t start = entry.start.load();
    if (start > kFilling && address >= start && address - start < entry.size.load()) {
      return &entry;
    }
  }
  return nullptr;
}

void on_bus_error(int signal, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  // Sent by a process (kill, sigqueue), not raised by a fault: it has no
  // address, and no instruction to come back to.
  const bool sent = info->si_code <= 0;
  Guarded* entry = sent ? nullptr : guarded_at(reinterpret_cast<std::uintptr_t>(info->si_addr));
  if (entry != nullptr) {
    // mmap is a plain system call on Linux, safe here as in any handler
    // that maps a page over a fault.
    void* start = reinterpret_cast<void*>(entry->start.load());
    if (mmap(start, entry->size.load(), PROT_READ | PROT_WRITE,
             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
      entry->cut.store(true);
      errno = saved_errno;
      return;
    }
  }
  // Not ours: as though this handler were not there. A default action
  // comes back with the faulting instruction, once it is restored.
  if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
    g_previous.sa_sigaction(signal, info, context);
  } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
    g_previous.sa_handler(signal);
  } else if (sent && g_previous.sa_handler == SIG_IGN) {
  } else {
    // The default action: a fault's comes back with its instruction, a
    // sent signal's from raising it again, delivered once this returns.
    sigaction(SIGBUS, &g_previous, nullptr);
    if (sent) {
      raise(SIGBUS);
    }
  }
  errno = saved_errno;
}

void install() noexcept {
  struct sigaction action = {};
  action.sa_sigaction = on_bus_error;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, &g_previous);
}

}  // namespace

const std::atomic<bool>* guard_mapping(void* address, std::size_t size) noexcept {
  static const bool installed = (install(), true);
  (void)installed;
  for (Guarded& entry : g_guarded) {
    std::uintptr_t free = 0;
    if (entry.start.compare_exchange_strong(free, kFilling)) {
      entry.size.store(size);
      entry.cut.store(false);
      entry.start.store(reinterpret_cast<std::uintptr_t>(address));
      return &entry.cut;
    }
  }
  return nullptr;
}

bool mapping_cut(const void* address) noexcept {
  const Guarded* entry = guarded_at(reinterpret_cast<std::uintptr_t>(address));
  return entry != nullptr && entry->cut.load();
}

void unguard_mapping(void* address) noexcept {
  const auto start = reinterpret_cast<std::uintptr_t>(address);
  for (Guarded& entry : g_guarded) {
    if (entry.start.load() == start && start > kFilling) {
      entry.start.store(0);
      return;
    }
  }
}

}  // namespace quorlin::kernel
