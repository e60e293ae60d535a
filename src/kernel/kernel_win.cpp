// The kernel over kernel32.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>

#include "kernel/createfilemapping_win.h"
#include "kernel/kernel.h"
#include "kernel/system_error.h"

namespace quorlin::kernel {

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
  Handle create_mapping(const std::string& name, std::uint32_t size) override {
    HANDLE mapping =
        createfilemapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name.c_str());
    if (mapping == nullptr) {
      throw KernelError("could not open the shared memory block \"" + name +
                        "\": " + last_reason());
    }
    // What we made, we know to the byte; the size of a block that another
    // made is asked of the system, which Wine knows only to the page.
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      const std::lock_guard<std::mutex> lock(made_guard_);
      made_[mapping] = size;
    }
    return ours(mapping);
  }

  View map_view(Handle mapping) override {
    void* address = MapViewOfFile(native(mapping), FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (address == nullptr) {
      throw KernelError("could not map the shared memory block: " + last_reason());
    }
    // The game may have made the block smaller than we ask for; the view is
    // as large as the block it maps. The section knows its size exactly;
    // the view's region is rounded up to whole pages.
    if (const std::optional<std::size_t> size = known_size(native(mapping))) {
      return View{static_cast<unsigned char*>(address), *size};
    }
    MEMORY_BASIC_INFORMATION region = {};
    if (VirtualQuery(address, &region, sizeof region) == 0) {
      const std::string reason = last_reason();
      UnmapViewOfFile(address);
      throw KernelError("could not learn the size of the shared memory block: " + reason);
    }
    return View{static_cast<unsigned char*>(address), region.RegionSize};
  }

  void unmap_view(View view) noexcept override {
    if (view.address != nullptr) {
      UnmapViewOfFile(view.address);
    }
  }

  EventOpening create_event(const std::string& name, EventMode mode) override {
    HANDLE event =
        CreateEventA(nullptr, mode == EventMode::kManualReset ? TRUE : FALSE, FALSE, name.c_str());
    if (event == nullptr) {
      return EventOpening{Handle{}, "could not open the event \"" + name + "\": " + last_reason()};
    }
    return EventOpening{ours(event), {}};
  }

  bool reset_event(Handle event) noexcept override { return ResetEvent(native(event)) != 0; }

  bool set_event(Handle event) noexcept override { return SetEvent(native(event)) != 0; }

  bool pulse_event(Handle event) noexcept override { return PulseEvent(native(event)) != 0; }

  WaitOutcome wait(Handle event, std::chrono::milliseconds limit) noexcept override {
    return wait_until(native(event), Deadline(limit));
  }

  WaitOutcome signal_and_wait(Handle to_set, Handle to_wait,
                              std::chrono::milliseconds limit) noexcept override {
    const Deadline deadline(limit);
    const WaitOutcome first = outcome_of(
        SignalObjectAndWait(native(to_set), native(to_wait), deadline.remaining(), FALSE));
    return first == WaitOutcome::kTimedOut ? wait_until(native(to_wait), deadline) : first;
  }

  void close(Handle object) noexcept override {
    if (object) {
      const std::lock_guard<std::mutex> lock(made_guard_);
      made_.erase(native(object));
      CloseHandle(native(object));
    }
  }

 private:
  std::optional<std::size_t> known_size(HANDLE mapping) {
    {
      const std::lock_guard<std::mutex> lock(made_guard_);
      const auto found = made_.find(mapping);
      if (found != made_.end()) {
        return found->second;
      }
    }
    return section_size(mapping);
  }

  std::mutex made_guard_;
  std::map<HANDLE, std::size_t> made_;  // mappings this process created, by their size
};

}  // namespace

Kernel& system_kernel() {
  static WinKernel kernel;
  return kernel;
}

}  // namespace quorlin::kernel
