#pragma once

// An open object of the POSIX emulation, as a handle stands for it, and a
// waiter's way into an event: the claim it borrows for a wait.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/kernel.h"
#include "kernel/posix_event.h"
#include "kernel/posix_names.h"

namespace quorlin::kernel {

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
  // Waiter claims of this handle that are not in use, kept for its next
  // waits.
  std::mutex claims_guard;
  std::vector<SlotClaim> claims;
  // The first claim locks its slot through `fd` itself, which saves a
  // descriptor of its own for a handle that only ever has one waiter.
  std::atomic<bool> fd_lent{false};
  std::atomic<int> lent_slot{-1};

  Probe probe() const { return Probe{fd, &lent_slot}; }
};

// Lends a waiter a claim for one wait, and keeps it with the handle after.
class BorrowedClaim {
 public:
  explicit BorrowedClaim(PosixObject& object);
  BorrowedClaim(const BorrowedClaim&) = delete;
  BorrowedClaim& operator=(const BorrowedClaim&) = delete;
  ~BorrowedClaim();

  // Gives a claim's slot back for good.
  static void give_back(PosixObject& object, SlotClaim claim) noexcept;

  SlotClaim get() const { return claim_; }

 private:
  PosixObject& object_;
  SlotClaim claim_;
};

PosixObject* object_of(Handle handle);
Handle handle_of(PosixObject* object);
// The object if the handle is an open event, else null.
PosixObject* event_of(Handle handle);
// Whether the event's file was cut short by another program.
bool cut(const PosixObject& event);
// A wait on an open event, as Kernel::wait promises it.
WaitOutcome wait_on(PosixObject& event, std::chrono::milliseconds limit);
// Maps `size` bytes of `fd` shared, for reading and writing; null on failure.
void* map_file(int fd, std::size_t size);

}  // namespace quorlin::kernel
