// The kernel over our own POSIX emulation of Windows' named objects.

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>

#include "kernel/kernel.h"
#include "kernel/posix_event.h"
#include "kernel/posix_names.h"
#include "kernel/posix_shared_file.h"
#include "kernel/system_error.h"

namespace quorlin::kernel {
namespace {

struct PosixObject {
  ObjectKind kind;
  int fd;
  std::string file_name;
  std::size_t size;
  EventState* event;  // mapped for events only
};

PosixObject* object_of(Handle handle) { return reinterpret_cast<PosixObject*>(handle.value); }

Handle handle_of(PosixObject* object) { return Handle{reinterpret_cast<std::uintptr_t>(object)}; }

EventState* event_of(Handle handle) {
  PosixObject* object = object_of(handle);
  return object != nullptr && object->kind == ObjectKind::kEvent ? object->event : nullptr;
}

std::string block_label(const std::string& name) {
  return "the shared memory block \"" + name + "\"";
}

std::string event_label(const std::string& name) { return "the event \"" + name + "\""; }

void* map_file(int fd, std::size_t size) {
  void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return address == MAP_FAILED ? nullptr : address;
}

class PosixKernel final : public Kernel {
 public:
  Handle create_mapping(const std::string& name, std::uint32_t size) override {
    const std::string file = object_file_name(ObjectKind::kMapping, name, geteuid());
    const std::string label = block_label(name);
    const SharedFile opened = open_shared_file(file, label, size, [](int) {});
    if (opened.size == 0) {
      close_shared_file(opened.fd, file);
      throw KernelError(label + " (" + object_path(file) +
                        ") is empty; the program that made it is broken, end it");
    }
    return handle_of(new PosixObject{ObjectKind::kMapping, opened.fd, file, opened.size, nullptr});
  }

  View map_view(Handle mapping) override {
    PosixObject* object = object_of(mapping);
    if (object == nullptr || object->kind != ObjectKind::kMapping) {
      throw KernelError("could not map the shared memory block: it is not open");
    }
    void* address = map_file(object->fd, object->size);
    if (address == nullptr) {
      throw KernelError("could not map the shared memory block (" + object_path(object->file_name) +
                        "): " + system_reason(errno));
    }
    return View{static_cast<unsigned char*>(address), object->size};
  }

  void unmap_view(View view) noexcept override {
    if (view.address != nullptr) {
      munmap(view.address, view.size);
    }
  }

  EventOpening create_event(const std::string& name, EventMode mode) override {
    try {
      return EventOpening{open_event(name, mode), {}};
    } catch (const KernelError& error) {
      return EventOpening{Handle{}, error.what()};
    } catch (const std::bad_alloc&) {
      return EventOpening{Handle{}, "could not open " + event_label(name) + ": out of memory"};
    }
  }

  bool reset_event(Handle event) noexcept override {
    EventState* state = event_of(event);
    if (state == nullptr) {
      return false;
    }
    reset_event_state(*state);
    return true;
  }

  bool set_event(Handle event) noexcept override {
    EventState* state = event_of(event);
    if (state == nullptr) {
      return false;
    }
    set_event_state(*state);
    return true;
  }

  bool pulse_event(Handle event) noexcept override {
    EventState* state = event_of(event);
    if (state == nullptr) {
      return false;
    }
    pulse_event_state(*state);
    return true;
  }

  WaitOutcome wait(Handle event, std::chrono::milliseconds limit) noexcept override {
    EventState* state = event_of(event);
    return state == nullptr ? WaitOutcome::kFailed : wait_event_state(*state, limit);
  }

  void close(Handle handle) noexcept override {
    std::unique_ptr<PosixObject> object(object_of(handle));
    if (object == nullptr) {
      return;
    }
    if (object->event != nullptr) {
      munmap(object->event, kEventFileSize);
    }
    close_shared_file(object->fd, object->file_name);
  }

 private:
  static Handle open_event(const std::string& name, EventMode mode) {
    const std::string file = object_file_name(ObjectKind::kEvent, name, geteuid());
    const std::string label = event_label(name);
    const SharedFile opened = open_shared_file(file, label, kEventFileSize, [&](int fd) {
      void* address = map_file(fd, kEventFileSize);
      if (address == nullptr) {
        throw KernelError("could not map " + label + ": " + system_reason(errno));
      }
      initialise_event(*static_cast<EventState*>(address), mode);
      munmap(address, kEventFileSize);
    });
    void* address = opened.size >= kEventFileSize ? map_file(opened.fd, kEventFileSize) : nullptr;
    const int code = errno;
    auto* state = static_cast<EventState*>(address);
    if (state == nullptr || !is_event_state(*state)) {
      if (address != nullptr) {
        munmap(address, kEventFileSize);
      }
      close_shared_file(opened.fd, file);
      throw KernelError(address == nullptr && opened.size >= kEventFileSize
                            ? "could not map " + label + ": " + system_reason(code)
                            : label + " (" + object_path(file) +
                                  ") is not an event of this kind; end the program that made it "
                                  "or remove the file");
    }
    return handle_of(new PosixObject{ObjectKind::kEvent, opened.fd, file, opened.size, state});
  }
};

}  // namespace

Kernel& system_kernel() {
  static PosixKernel kernel;
  return kernel;
}

}  // namespace quorlin::kernel
