/*
 * Turns handles into objects and back, and runs the waits on events. A wait with a positive limit
 * borrows a claim, from the handle's pool if it has one, arms itself with it, and leaves a claim
 * that has a slot in the pool for the next wait. Threads waiting on one handle share that pool
 * under claims_guard, and fd_lent lets one claim at a time use the handle's own descriptor.
 */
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
  // Opened anew, as a dup would share the handle's description and so its locks.
  const int fd = open(object_path(object.file_name).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  struct stat opened = {};
  struct stat ours = {};
  // The name may have been removed and made again since; locks on that other file would tell this
  // object's peers nothing.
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

BorrowedClaim::BorrowedClaim(PosixObject& object) : object_(object) {
  {
    const std::lock_guard<std::mutex> lock(object.claims_guard);
    if (!object.claims.empty()) {
      claim_ = object.claims.back();
      object.claims.pop_back();
      return;
    }
  }
  // With two first waiters at once, the one that wins the swap locks through `fd`, the other
  // through a descriptor of its own.
  bool lent = false;
  if (object.fd_lent.compare_exchange_strong(lent, true)) {
    claim_ = claim_slot(*object.event, object.fd, &object.lent_slot, object.probe());
  } else {
    claim_ = claim_slot(*object.event, open_lock_fd(object), nullptr, object.probe());
  }
}
BorrowedClaim::~BorrowedClaim() {
  // Never pooled without a slot, or the next wait would get it instead of trying for a slot again.
  if (claim_.slot == nullptr) {
    give_back(object_, claim_);
    return;
  }
  try {
    const std::lock_guard<std::mutex> lock(object_.claims_guard);
    object_.claims.push_back(claim_);
  } catch (...) {
    give_back(object_, claim_);
  }
}

void BorrowedClaim::give_back(PosixObject& object, SlotClaim claim) noexcept {
  give_back_claim(claim, &object.lent_slot);
  // Only now may another claim take `fd` and lent_slot, which this one used until here.
  if (claim.lent) {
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
    const BorrowedClaim claim(event);
    // Declared after the claim, so it is destroyed before the claim can go to another waiter.
    ArmedWait wait(*event.event, claim.get(), event.probe(), event.cut);
    outcome = wait.finish(limit);
  }
  return cut(event) ? WaitOutcome::kFailed : outcome;
}

void* map_file(int fd, std::size_t size) {
  void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return address == MAP_FAILED ? nullptr : address;
}

}  // namespace quorlin::kernel
