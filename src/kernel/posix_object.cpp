#include "kernel/posix_object.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kernel/posix_folder.h"
#include "kernel/posix_shared_file.h"

namespace quorlin::kernel {
namespace {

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

}  // namespace

BorrowedPlace::BorrowedPlace(PosixObject& object) : object_(object) {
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
BorrowedPlace::~BorrowedPlace() {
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

void BorrowedPlace::give_back(PosixObject& object, WaiterPlace place) noexcept {
  give_back_place(place, &object.lent_slot);
  if (place.lent) {
    object.fd_lent.store(false);
  }
}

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

void* map_file(int fd, std::size_t size) {
  void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return address == MAP_FAILED ? nullptr : address;
}

}  // namespace quorlin::kernel
