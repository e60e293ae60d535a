// The kernel over our own POSIX emulation of Windows' named objects.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/system_reason.h"
#include "kernel/kernel.h"
#include "kernel/posix_event.h"
#include "kernel/posix_folder.h"
#include "kernel/posix_mapping_guard.h"
#include "kernel/posix_names.h"
#include "kernel/posix_shared_file.h"

namespace quorlin::kernel {

using base::system_reason;
namespace {

struct PosixObject {
  PosixObject(ObjectKind kind_, int fd_, std::string file_name_, std::string label_,
              std::size_t size_, EventState* event_)
      : kind(kind_),
        fd(fd_),
        file_name(std::move(file_name_)),
        label(std::move(label_)),
        size(size_),
        event(event_) {}

  ObjectKind kind;
  int fd;
  std::string file_name;
  std::string label;  // for messages
  std::size_t size;
  EventState* event;                       // mapped for events only
  const std::atomic<bool>* cut = nullptr;  // the event's mapping was cut short
  // Waiter places of this handle that are not in use, kept for its next
  // waits.
  std::mutex places_guard;
  std::vector<WaiterPlace> places;
  // The first place locks its slot through `fd` itself, which saves a
  // descriptor of its own for a handle that only ever has one waiter.
  std::atomic<bool> fd_lent{false};
  std::atomic<int> lent_slot{-1};

  Probe probe() const { return Probe{fd, &lent_slot}; }
};

// A second open file description of the object's own file: its locks are
// apart from the handle's, so that others can see them.
int open_lock_fd(const PosixObject& object) {
  const int fd = open(object_path(object.file_name).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  struct stat opened = {};
  struct stat ours = {};
  if (fd >= 0 && fstat(fd, &opened) == 0 && fstat(object.fd, &ours) == 0 &&
      opened.st_ino == ours.st_ino && opened.st_dev == ours.st_dev) {
    return fd;
  }
  if (fd >= 0) {
    close(fd);
  }
  return -1;
}

// Lends a waiter a place for one wait.
class BorrowedPlace {
 public:
  explicit BorrowedPlace(PosixObject& object) : object_(object) {
    {
      const std::lock_guard<std::mutex> lock(object.places_guard);
      if (!object.places.empty()) {
        place_ = object.places.back();
        object.places.pop_back();
        return;
      }
    }
    bool lent = false;
    if (object.fd_lent.compare_exchange_strong(lent, true)) {
      place_ = reserve_place(*object.event, object.fd, &object.lent_slot, object.probe());
    } else {
      place_ = reserve_place(*object.event, open_lock_fd(object), nullptr, object.probe());
    }
  }
  BorrowedPlace(const BorrowedPlace&) = delete;
  BorrowedPlace& operator=(const BorrowedPlace&) = delete;
  ~BorrowedPlace() {
    if (place_.slot == nullptr) {
      give_back(object_, place_);
      return;
    }
    try {
      const std::lock_guard<std::mutex> lock(object_.places_guard);
      object_.places.push_back(place_);
    } catch (...) {
      give_back(object_, place_);
    }
  }

  static void give_back(PosixObject& object, WaiterPlace place) noexcept {
    give_back_place(place, &object.lent_slot);
    if (place.lent) {
      object.fd_lent.store(false);
    }
  }

  WaiterPlace get() const { return place_; }

 private:
  PosixObject& object_;
  WaiterPlace place_;
};

PosixObject* object_of(Handle handle) { return reinterpret_cast<PosixObject*>(handle.value); }

Handle handle_of(PosixObject* object) { return Handle{reinterpret_cast<std::uintptr_t>(object)}; }

PosixObject* event_of(Handle handle) {
  PosixObject* object = object_of(handle);
  return object != nullptr && object->kind == ObjectKind::kEvent ? object : nullptr;
}

bool cut(const PosixObject& event) { return event.cut != nullptr && event.cut->load(); }

WaitOutcome wait_on(PosixObject& event, std::chrono::milliseconds limit) {
  WaitOutcome outcome = WaitOutcome::kFailed;
  if (limit.count() <= 0) {
    outcome = try_wait_event_state(*event.event);
  } else {
    const BorrowedPlace place(event);
    ArmedWait wait(*event.event, place.get(), event.probe(), event.cut);
    outcome = wait.finish(limit);
  }
  return cut(event) ? WaitOutcome::kFailed : outcome;
}

std::string cut_short(const std::string& label, const std::string& file_name) {
  return label + " (" + object_path(file_name) +
         ") was cut short by another program while in use here, so what was passed through it "
         "is lost; end the program that did it, then try again";
}

std::string block_label(const std::string& name) {
  return "the shared memory block \"" + name + "\"";
}

std::string event_label(const std::string& name) { return "the event \"" + name + "\""; }

// Why an event's file cannot be used, or nothing when it can.
std::string event_problem(const EventState* state, std::size_t size, const std::string& label,
                          const std::string& path) {
  if (state != nullptr && state->magic == kEventMagic && state->version != kEventVersion) {
    return label + " (" + path + ") was made by another version of Quorlin (event layout " +
           std::to_string(state->version) + "; this one uses " + std::to_string(kEventVersion) +
           "); end the program that made it, so that this one can start it afresh";
  }
  if (state == nullptr || size < kEventFileSize || !is_event_state(*state)) {
    return label + " (" + path +
           ") is not an event of this kind; end the program that made it or remove the file";
  }
  return {};
}

// Our programs' turn is a lock on this byte of the block's file, held for
// the whole exchange; it vanishes with its holder. The game never locks it.
constexpr off_t kTurnLockByte = 3;

struct flock turn_lock(short type) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = kTurnLockByte;
  lock.l_len = 1;
  return lock;
}

bool take_turn_lock(int fd, std::chrono::milliseconds limit) {
  struct flock lock = turn_lock(F_WRLCK);
  const auto deadline =
      std::chrono::steady_clock::now() + std::max(limit, std::chrono::milliseconds(0));
  long pause_ns = 20'000;
  while (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    if ((errno != EAGAIN && errno != EACCES && errno != EINTR) ||
        std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    const timespec pause = {0, pause_ns};
    nanosleep(&pause, nullptr);
    pause_ns = std::min(pause_ns * 2, 1'000'000L);
  }
  return true;
}

void* map_file(int fd, std::size_t size) {
  void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return address == MAP_FAILED ? nullptr : address;
}

class PosixKernel final : public Kernel {
 public:
  Handle create_mapping(const std::string& name, std::uint32_t size,
                        bool* existed = nullptr) override {
    const std::string file = object_file_name(ObjectKind::kMapping, name, object_owner());
    const std::string label = block_label(name);
    const SharedFile opened = open_shared_file(file, label, size, [](int) {});
    if (existed != nullptr) {
      *existed = !opened.fresh;
    }
    if (opened.size == 0) {
      close_shared_file(opened.fd, file);
      throw KernelError(label + " (" + object_path(file) +
                        ") is empty; the program that made it is broken, end it");
    }
    return handle_of(
        new PosixObject(ObjectKind::kMapping, opened.fd, file, label, opened.size, nullptr));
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
    guard_mapping(address, object->size);
    return View{static_cast<unsigned char*>(address), object->size};
  }

  void unmap_view(View view) noexcept override {
    if (view.address != nullptr) {
      unguard_mapping(view.address);
      munmap(view.address, view.size);
    }
  }

  void check_intact(Handle object, View view) override {
    const PosixObject* held = object_of(object);
    if (held != nullptr && (view.address != nullptr ? mapping_cut(view.address) : cut(*held))) {
      throw KernelError(cut_short(held->label, held->file_name));
    }
  }

  Handle create_event(const std::string& name, EventMode mode) override {
    try {
      return open_event(name, mode);
    } catch (const std::bad_alloc&) {
      throw KernelError("could not open " + event_label(name) + ": out of memory");
    }
  }

  bool reset_event(Handle event) noexcept override {
    PosixObject* object = event_of(event);
    if (object == nullptr) {
      return false;
    }
    reset_event_state(*object->event);
    return !cut(*object);
  }

  bool set_event(Handle event) noexcept override {
    PosixObject* object = event_of(event);
    if (object == nullptr) {
      return false;
    }
    set_event_state(*object->event, object->probe());
    return !cut(*object);
  }

  bool pulse_event(Handle event) noexcept override {
    PosixObject* object = event_of(event);
    if (object == nullptr) {
      return false;
    }
    pulse_event_state(*object->event, object->probe());
    return !cut(*object);
  }

  WaitOutcome wait(Handle event, std::chrono::milliseconds limit) noexcept override {
    PosixObject* object = event_of(event);
    return object == nullptr ? WaitOutcome::kFailed : wait_on(*object, limit);
  }

  WaitOutcome signal_and_wait(Handle to_set, Handle to_wait,
                              std::chrono::milliseconds limit) noexcept override {
    PosixObject* setting = event_of(to_set);
    PosixObject* waiting = event_of(to_wait);
    if (setting == nullptr || waiting == nullptr) {
      return WaitOutcome::kFailed;
    }
    const BorrowedPlace place(*waiting);
    ArmedWait wait(*waiting->event, place.get(), waiting->probe(), waiting->cut);
    if (!wait.armed()) {
      return WaitOutcome::kFailed;
    }
    // The set may let the other side close `setting` at once: nothing of
    // it is touched after the set but its cut flag, which lives on.
    const std::atomic<bool>* setting_cut = setting->cut;
    set_event_state(*setting->event, setting->probe());
    return setting_cut != nullptr && setting_cut->load() ? WaitOutcome::kFailed
                                                         : wait.finish(limit);
  }

  Handle take_turn(Handle mapping, const std::string&, std::chrono::milliseconds limit) override {
    PosixObject* block = object_of(mapping);
    if (block == nullptr || block->kind != ObjectKind::kMapping) {
      throw KernelError("could not take the turn: the shared memory block is not open");
    }
    if (!take_turn_lock(block->fd, limit)) {
      if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
        throw KernelError("could not take the turn at " + object_path(block->file_name) + ": " +
                          system_reason(errno));
      }
      return Handle{};
    }
    // The turn lies on the block's own descriptor, which it does not own.
    return handle_of(
        new PosixObject(ObjectKind::kTurn, block->fd, block->file_name, block->label, 0, nullptr));
  }

  void keep_note(const std::string& name, const std::string& text) override {
    const std::string path = object_path(object_file_name(ObjectKind::kNote, name, object_owner()));
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      throw KernelError("could not keep the note " + path + ": " + system_reason(errno));
    }
    struct stat info = {};
    const bool ours =
        fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == object_owner();
    const bool written = ours && fchmod(fd, 0600) == 0 && ftruncate(fd, 0) == 0 &&
                         write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const int code = errno;
    ::close(fd);
    if (!ours) {
      throw KernelError("the note " + path + " is not a file of yours; remove it");
    }
    if (!written) {
      throw KernelError("could not keep the note " + path + ": " + system_reason(code));
    }
  }

  // A note that is not a file of ours is no note of ours: nothing is taken.
  std::optional<std::string> take_note(const std::string& name) override {
    const std::string path = object_path(object_file_name(ObjectKind::kNote, name, object_owner()));
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT) {
        return std::nullopt;
      }
      throw KernelError("could not read the note " + path + ": " + system_reason(errno));
    }
    struct stat info = {};
    std::optional<std::string> text;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == object_owner()) {
      char buffer[256];
      const ssize_t got = read(fd, buffer, sizeof buffer);
      text = std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
      unlink(path.c_str());
    }
    ::close(fd);
    return text;
  }

  void close(Handle handle) noexcept override {
    std::unique_ptr<PosixObject> object(object_of(handle));
    if (object == nullptr) {
      return;
    }
    if (object->kind == ObjectKind::kTurn) {
      struct flock lock = turn_lock(F_UNLCK);
      fcntl(object->fd, F_OFD_SETLK, &lock);
      return;
    }
    // The places' slots lie in the mapping: give them back before it goes.
    for (const WaiterPlace place : object->places) {
      BorrowedPlace::give_back(*object, place);
    }
    if (object->event != nullptr) {
      unguard_mapping(object->event);
      munmap(object->event, kEventFileSize);
    }
    close_shared_file(object->fd, object->file_name);
  }

 private:
  static Handle open_event(const std::string& name, EventMode mode) {
    const std::string file = object_file_name(ObjectKind::kEvent, name, object_owner());
    const std::string label = event_label(name);
    const SharedFile opened = open_shared_file(file, label, kEventFileSize, [&](int fd) {
      void* address = map_file(fd, kEventFileSize);
      if (address == nullptr) {
        throw KernelError("could not map " + label + ": " + system_reason(errno));
      }
      initialise_event(*static_cast<EventState*>(address), mode);
      munmap(address, kEventFileSize);
    });
    // The first page is whole even in a short file, so the header can be
    // read before the size is judged.
    void* address =
        opened.size >= sizeof(std::uint32_t) * 2 ? map_file(opened.fd, kEventFileSize) : nullptr;
    const int code = errno;
    const std::atomic<bool>* cut =
        address != nullptr ? guard_mapping(address, kEventFileSize) : nullptr;
    auto* state = static_cast<EventState*>(address);
    const std::string problem = address == nullptr && opened.size >= sizeof(std::uint32_t) * 2
                                    ? "could not map " + label + ": " + system_reason(code)
                                    : event_problem(state, opened.size, label, object_path(file));
    if (!problem.empty()) {
      if (address != nullptr) {
        unguard_mapping(address);
        munmap(address, kEventFileSize);
      }
      close_shared_file(opened.fd, file);
      throw KernelError(problem);
    }
    auto* object = new PosixObject(ObjectKind::kEvent, opened.fd, file, label, opened.size, state);
    object->cut = cut;
    return handle_of(object);
  }
};

}  // namespace

Kernel& system_kernel() {
  static PosixKernel kernel;
  return kernel;
}

}  // namespace quorlin::kernel
