// The kernel over kernel32.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "base/system_reason.h"
#include "kernel/createfilemapping_win.h"
#include "kernel/kernel.h"

namespace quorlin::kernel {

using base::system_reason;

HANDLE createfilemapping(HANDLE file, LPSECURITY_ATTRIBUTES security_attributes,
                         std::uint32_t protection, std::uint32_t maximum_size_high,
                         std::uint32_t maximum_size_low, const char* name) {
  return CreateFileMappingA(file, security_attributes, protection, maximum_size_high,
                            maximum_size_low, name);
}

namespace {

HANDLE native(Handle handle) { return reinterpret_cast<HANDLE>(handle.value); }

Handle ours(HANDLE handle) { return Handle{reinterpret_cast<std::uintptr_t>(handle)}; }

std::string last_reason() { return system_reason(static_cast<int>(GetLastError())); }

// NtQuerySection's SectionBasicInformation, from ntdll, which every
// Windows and Wine has; looked up at run time so that nothing is linked.
struct SectionBasicInformation {
  void* base_address;
  ULONG attributes;
  LARGE_INTEGER size;
};
using NtQuerySectionFunction = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);

std::optional<std::size_t> section_size(HANDLE mapping) {
  static const auto query = reinterpret_cast<NtQuerySectionFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySection")));
  SectionBasicInformation information = {};
  if (query == nullptr || query(mapping, 0, &information, sizeof information, nullptr) < 0 ||
      information.size.QuadPart <= 0) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(information.size.QuadPart);
}

WaitOutcome outcome_of(DWORD waited) {
  switch (waited) {
    case WAIT_OBJECT_0:
      return WaitOutcome::kSignalled;
    case WAIT_TIMEOUT:
      return WaitOutcome::kTimedOut;
    default:
      return WaitOutcome::kFailed;
  }
}

// The system's timer may end a wait a little before its time; the limit is
// kept by waiting again for what remains.
class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds limit)
      : forever_(limit == kForever),
        end_(std::chrono::steady_clock::now() +
             std::min(std::max(limit, std::chrono::milliseconds(0)),
                      std::chrono::milliseconds(INFINITE - 1))) {}

  DWORD remaining() const {
    if (forever_) {
      return INFINITE;
    }
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now());
    return static_cast<DWORD>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
  }

  bool passed() const { return !forever_ && std::chrono::steady_clock::now() >= end_; }

 private:
  bool forever_;
  std::chrono::steady_clock::time_point end_;
};

WaitOutcome wait_until(HANDLE event, const Deadline& deadline) {
  for (;;) {
    const WaitOutcome outcome = outcome_of(WaitForSingleObject(event, deadline.remaining()));
    if (outcome != WaitOutcome::kTimedOut || deadline.passed()) {
      return outcome;
    }
  }
}

class WinKernel final : public Kernel {
 public:
  Handle create_mapping(const std::string& name, std::uint32_t size,
                        bool* existed = nullptr) override {
    HANDLE mapping =
        createfilemapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name.c_str());
    if (mapping == nullptr) {
      throw KernelError("could not open the shared memory block \"" + name +
                        "\": " + last_reason());
    }
    const bool opened_existing = GetLastError() == ERROR_ALREADY_EXISTS;
    if (existed != nullptr) {
      *existed = opened_existing;
    }
    const std::lock_guard<std::mutex> lock(guard_);
    asked_[mapping] = Asked{size, !opened_existing};
    return ours(mapping);
  }

  View map_view(Handle mapping) override {
    void* address = MapViewOfFile(native(mapping), FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (address == nullptr) {
      throw KernelError("could not map the shared memory block: " + last_reason());
    }
    // The game may have made the block smaller than we ask for; the view is
    // as large as the block it maps. What we made, we know to the byte. Of
    // a block that another made, the section knows its size (Windows to the
    // byte, Wine only to the page), and the view's region only to the page;
    // either way we use no more than we asked for.
    const Asked asked = asked_of(native(mapping));
    if (asked.made) {
      return View{static_cast<unsigned char*>(address), asked.size};
    }
    std::optional<std::size_t> size = section_size(native(mapping));
    if (!size) {
      MEMORY_BASIC_INFORMATION region = {};
      if (VirtualQuery(address, &region, sizeof region) == 0) {
        const std::string reason = last_reason();
        UnmapViewOfFile(address);
        throw KernelError("could not learn the size of the shared memory block: " + reason);
      }
      size = region.RegionSize;
    }
    return View{static_cast<unsigned char*>(address), std::min(*size, asked.size)};
  }

  void unmap_view(View view) noexcept override {
    if (view.address != nullptr) {
      UnmapViewOfFile(view.address);
    }
  }

  // A section never shrinks while it is mapped.
  void check_intact(Handle, View) override {}

  Handle create_event(const std::string& name, EventMode mode) override {
    HANDLE event =
        CreateEventA(nullptr, mode == EventMode::kManualReset ? TRUE : FALSE, FALSE, name.c_str());
    if (event == nullptr) {
      throw KernelError("could not open the event \"" + name + "\": " + last_reason());
    }
    return ours(event);
  }

  bool reset_event(Handle event) noexcept override { return ResetEvent(native(event)) != 0; }

  bool set_event(Handle event) noexcept override { return SetEvent(native(event)) != 0; }

  bool pulse_event(Handle event) noexcept override { return PulseEvent(native(event)) != 0; }

  WaitOutcome wait(Handle event, std::chrono::milliseconds limit) noexcept override {
    return wait_until(native(event), Deadline(limit));
  }

  // kernel32 keeps no count of waiters to run out of.
  bool keep_waiter_slot(Handle event) noexcept override { return native(event) != nullptr; }

  WaitOutcome signal_and_wait(Handle to_set, Handle to_wait,
                              std::chrono::milliseconds limit) noexcept override {
    const Deadline deadline(limit);
    const WaitOutcome first = outcome_of(
        SignalObjectAndWait(native(to_set), native(to_wait), deadline.remaining(), FALSE));
    return first == WaitOutcome::kTimedOut ? wait_until(native(to_wait), deadline) : first;
  }

  Handle take_turn(const std::string& name, std::chrono::milliseconds limit) override {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    if (mutex == nullptr) {
      throw KernelError("could not open the lock \"" + name + "\": " + last_reason());
    }
    // An abandoned mutex is one whose holder died: it is ours now.
    const Deadline deadline(limit);
    DWORD waited = WAIT_TIMEOUT;
    do {
      waited = WaitForSingleObject(mutex, deadline.remaining());
    } while (waited == WAIT_TIMEOUT && !deadline.passed());
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
      const std::string reason = last_reason();
      CloseHandle(mutex);
      if (waited == WAIT_TIMEOUT) {
        return Handle{};
      }
      throw KernelError("could not take the lock \"" + name + "\": " + reason);
    }
    const std::lock_guard<std::mutex> lock(guard_);
    turns_.insert(mutex);
    return ours(mutex);
  }

  bool mapping_may_be_held(const std::string&) noexcept override { return true; }

  void close(Handle object) noexcept override {
    if (object) {
      const std::lock_guard<std::mutex> lock(guard_);
      asked_.erase(native(object));
      if (turns_.erase(native(object)) != 0) {
        ReleaseMutex(native(object));
      }
      CloseHandle(native(object));
    }
  }

 private:
  struct Asked {
    std::size_t size = std::numeric_limits<std::size_t>::max();
    bool made = false;
  };

  Asked asked_of(HANDLE mapping) {
    const std::lock_guard<std::mutex> lock(guard_);
    const auto found = asked_.find(mapping);
    return found != asked_.end() ? found->second : Asked{};
  }

  std::mutex guard_;
  std::map<HANDLE, Asked> asked_;  // each open mapping: the size asked, and whether we made it
  std::set<HANDLE> turns_;         // turns held, to be released before they are closed
};

}  // namespace

Kernel& system_kernel() {
  static WinKernel kernel;
  return kernel;
}

}  // namespace quorlin::kernel
