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
#include <string>
#include <utility>
#include <vector>

#include "base/system_reason.h"
#include "kernel/kernel.h"
#include "kernel/posix_event.h"
#include "kernel/posix_folder.h"
#include "kernel/posix_mapping_guard.h"
#include "kernel/posix_names.h"
#include "kernel/posix_object.h"
#include "kernel/posix_retry.h"
#include "kernel/posix_shared_file.h"

namespace quorlin::kernel {

using base::system_reason;
namespace {

std::string cut_short(const std::string& label, const std::string& file_name) {
  return label + " (" + object_path(file_name) +
         ") was cut short by another program while in use here, so what was passed through it "
         "is lost; end the program that did it, then try again";
}

// The label is stored in the PosixObject as well as used in messages here, so that check_intact
// can later name the block as the user knows it, beside its file's path.
std::string block_label(const std::string& name) {
  return "the shared memory block \"" + name + "\"";
}

std::string event_label(const std::string& name) { return "the event \"" + name + "\""; }

// Why an event's file cannot be used, or nothing when it can.
std::string event_problem(const EventState* state, std::size_t size, const std::string& label,
                          const std::string& path) {
  // Judged before the size: an event of another layout may also have another size, and the general
  // message below would then hide the real reason.
  if (state != nullptr && state->magic == kEventMagic && state->version != kEventVersion) {
    return label + " (" + path + ") was made by another version of Quorlin (event layout " +
           std::to_string(state->version) + "; this one uses " + std::to_string(kEventVersion) +
           "); end the program that made it, so that this one can start it afresh";
  }
  // The state is null when the file was too short to be mapped for its header. The size is tested
  // before is_event_state, which may look past the header only in a file that is long enough.
  if (state == nullptr || size < kEventFileSize || !is_event_state(*state)) {
    return label + " (" + path +
           ") is not an event of this kind; end the program that made it or remove the file";
  }
  return {};
}

// The game's mutex is a file of its own, locked on this byte for the whole
// exchange, past the bytes that keep the file's holders; the lock vanishes
// with its holder.

struct flock turn_lock(short type) {
  // Zeroed as a whole because the F_OFD commands need l_pid to be 0; fcntl refuses the lock
  // otherwise.
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = kTurnLockByte;
  lock.l_len = 1;
  return lock;
}

// F_OFD_SETLK returns at once when another holds the byte, so the limit is kept by trying again.
// The lock belongs to this opening of the file, so two turns opened within one process exclude
// each other too. On false, errno tells take_turn why.
bool take_turn_lock(int fd, std::chrono::milliseconds limit) {
  struct flock lock = turn_lock(F_WRLCK);
  return retry_until(limit, [&] { return fcntl(fd, F_OFD_SETLK, &lock) == 0; });
}

// Each open object is a file with a PosixObject that keeps its descriptor, label and size; the
// handle leads back to that object, which lives until close(). An event's state lies in the shared
// file itself, mapped once for the life of the handle, while a mapping's views are made and unmade
// apart from it.
class PosixKernel final : public Kernel {
 public:
  Handle create_mapping(const std::string& name, std::uint32_t size,
                        bool* existed = nullptr) override {
    const std::string file = object_file_name(ObjectKind::kMapping, name, object_owner());
    const std::string label = block_label(name);
    // The initialiser does nothing: a new block needs no content beyond its zeros. What counts
    // from here on is opened.size, the file's own size, not the size asked for.
    const SharedFile opened = open_shared_file(file, label, size, [](int) {});
    if (existed != nullptr) {
      *existed = !opened.fresh;
    }
    // A mapping of length 0 cannot be made, so an empty file is refused here, where the message
    // can still name the cause.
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
    // Guarded before the view is handed out, so that a cut is noticed from the caller's first
    // access on.
    guard_mapping(address, object->size);
    return View{static_cast<unsigned char*>(address), object->size};
  }

  void unmap_view(View view) noexcept override {
    if (view.address != nullptr) {
      // The guard goes first: once unmapped, the address range may be given to another mapping,
      // which the old guard would then take for this one.
      unguard_mapping(view.address);
      munmap(view.address, view.size);
    }
  }

  void check_intact(Handle object, View view) override {
    const PosixObject* held = object_of(object);
    // A view is looked up by its address, since its guard was set in map_view; without one, the
    // object's own flag, which open_event fills in, is asked. A null handle passes without a
    // throw.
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
    // Asked after the write, not before, so that a cut during the operation also counts: the
    // change may have gone nowhere, and the result must then be false. The set and the pulse do
    // the same.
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

  bool keep_waiter_slot(Handle event) noexcept override {
    PosixObject* object = event_of(event);
    if (object == nullptr) {
      return false;
    }
    try {
      // Borrowing makes the claim if the handle has none to lend; it then stays with the handle,
      // and close() gives its slot back.
      const BorrowedClaim claim(*object);
      return claim.get().slot != nullptr;
    } catch (...) {
      // An exception leaving a noexcept function would end the process, so it becomes a plain
      // false.
      return false;
    }
  }

  WaitOutcome signal_and_wait(Handle to_set, Handle to_wait,
                              std::chrono::milliseconds limit) noexcept override {
    PosixObject* setting = event_of(to_set);
    PosixObject* waiting = event_of(to_wait);
    if (setting == nullptr || waiting == nullptr) {
      return WaitOutcome::kFailed;
    }
    const BorrowedClaim claim(*waiting);
    ArmedWait wait(*waiting->event, claim.get(), waiting->probe(), waiting->cut);
    // Checked while nothing has been set yet, so that a failure here leaves the other event as it
    // was.
    if (!wait.armed()) {
      return WaitOutcome::kFailed;
    }
    // The set may let the other side close `setting` at once: nothing of
    // it is touched after the set but its cut flag, which lives on.
    const std::atomic<bool>* setting_cut = setting->cut;
    set_event_state(*setting->event, setting->probe());
    // If the file of the event just set was cut, the other side may never see the set, so waiting
    // for its reply is pointless.
    return setting_cut != nullptr && setting_cut->load() ? WaitOutcome::kFailed
                                                         : wait.finish(limit);
  }

  Handle take_turn(const std::string& name, std::chrono::milliseconds limit) override {
    const std::string file = object_file_name(ObjectKind::kTurn, name, object_owner());
    const std::string label = "the lock \"" + name + "\"";
    const SharedFile opened = open_shared_file(file, label, kTurnFileSize, [](int) {});
    if (!take_turn_lock(opened.fd, limit)) {
      // Saved at once, because closing the file may change errno. Only ETIMEDOUT means that
      // another holder kept the turn, which gives a null handle; other codes throw.
      const int code = errno;
      close_shared_file(opened.fd, file);
      if (code != ETIMEDOUT) {
        throw KernelError("could not take " + label + " (" + object_path(file) +
                          "): " + system_reason(code));
      }
      return Handle{};
    }
    return handle_of(
        new PosixObject(ObjectKind::kTurn, opened.fd, file, label, opened.size, nullptr));
  }

  bool mapping_may_be_held(const std::string& name) noexcept override {
    try {
      return shared_file_is_held(object_file_name(ObjectKind::kMapping, name, object_owner()));
    } catch (const KernelError&) {
      return false;
    }
  }

  void close(Handle handle) noexcept override {
    // Takes the object back from the handle, so that it is freed on either path below.
    std::unique_ptr<PosixObject> object(object_of(handle));
    if (object == nullptr) {
      return;
    }
    if (object->kind == ObjectKind::kTurn) {
      struct flock lock = turn_lock(F_UNLCK);
      // Unlocked explicitly: such a lock lasts until the last copy of the descriptor is closed, so
      // a copy inherited by a child process would otherwise keep the turn held.
      fcntl(object->fd, F_OFD_SETLK, &lock);
      close_shared_file(object->fd, object->file_name);
      return;
    }
    // The claims' slots lie in the mapping: give them back before it goes.
    for (const SlotClaim claim : object->claims) {
      BorrowedClaim::give_back(*object, claim);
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
    // The mode matters only in this initialiser, for a new file; an existing event keeps its own.
    // The mapping made here is temporary, and new and existing events are both mapped again below,
    // under guard.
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
    // Kept for the message below, since guard_mapping may change errno.
    const int code = errno;
    const std::atomic<bool>* cut =
        address != nullptr ? guard_mapping(address, kEventFileSize) : nullptr;
    auto* state = static_cast<EventState*>(address);
    // A file of 4 bytes is below the 8 of the header, so it is never mapped and event_problem
    // rejects it. With 8 or more, a null address means that the mapping itself failed, and the
    // system's reason is given.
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
    // set, reset, pulse and check_intact read this flag through the object; signal_and_wait copies
    // the pointer, as the flag outlives the object.
    object->cut = cut;
    return handle_of(object);
  }
};

}  // namespace

Kernel& system_kernel() {
  // Made on the first call, which C++ keeps to one thread even when several arrive together.
  static PosixKernel kernel;
  return kernel;
}

}  // namespace quorlin::kernel
