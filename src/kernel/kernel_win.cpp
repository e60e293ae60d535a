// The kernel over kernel32.

#include <windows.h>

#include <algorithm>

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

class WinKernel final : public Kernel {
 public:
  Handle create_mapping(const std::string& name, std::uint32_t size) override {
    HANDLE mapping =
        createfilemapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name.c_str());
    if (mapping == nullptr) {
      throw KernelError("could not open the shared memory block \"" + name +
                        "\": " + last_reason());
    }
    return ours(mapping);
  }

  View map_view(Handle mapping) override {
    void* address = MapViewOfFile(native(mapping), FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (address == nullptr) {
      throw KernelError("could not map the shared memory block: " + last_reason());
    }
    // The game may have made the block smaller than we ask for; the view is
    // as large as the block it maps.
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
    const auto milliseconds = static_cast<DWORD>(
        std::clamp<std::chrono::milliseconds::rep>(limit.count(), 0, INFINITE - 1));
    switch (WaitForSingleObject(native(event), milliseconds)) {
      case WAIT_OBJECT_0:
        return WaitOutcome::kSignalled;
      case WAIT_TIMEOUT:
        return WaitOutcome::kTimedOut;
      default:
        return WaitOutcome::kFailed;
    }
  }

  void close(Handle object) noexcept override {
    if (object) {
      CloseHandle(native(object));
    }
  }
};

}  // namespace

Kernel& system_kernel() {
  static WinKernel kernel;
  return kernel;
}

}  // namespace quorlin::kernel
