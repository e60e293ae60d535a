#pragma once

// The handful of kernel operations that the game link needs: a named
// shared-memory mapping with a view of it, and named events with Windows
// semantics. One interface, so the link above it is written once; each
// platform (kernel32, our POSIX emulation, the tests' recording fake)
// implements it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace quorlin::kernel {

// A kernel failure, for the user: the message names the object, the
// operation and the system's own reason.
class KernelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An open kernel object. A null handle stands for an object that could not
// be opened; operations on it fail at once and change nothing.
struct Handle {
  std::uintptr_t value = 0;

  explicit operator bool() const { return value != 0; }
  bool operator==(const Handle&) const = default;
};

// A mapped view: the block's first byte and the number of bytes mapped.
struct View {
  unsigned char* address = nullptr;
  std::size_t size = 0;
};

enum class EventMode { kAutoReset, kManualReset };

enum class WaitOutcome { kSignalled, kTimedOut, kFailed };

// A wait limit that never runs out.
inline constexpr std::chrono::milliseconds kForever = std::chrono::milliseconds::max();

// The result of opening an event: a handle, or a null handle with the
// reason it could not be opened.
struct EventOpening {
  Handle handle;
  std::string error;
};

class Kernel {
 public:
  virtual ~Kernel() = default;

  // Opens the named mapping at its own size, or creates it at `size` bytes,
  // zero-filled; `existed`, when given, says which it did. Throws
  // KernelError when neither is possible.
  virtual Handle create_mapping(const std::string& name, std::uint32_t size,
                                bool* existed = nullptr) = 0;

  // Maps the whole of an open mapping for reading and writing. Throws
  // KernelError on failure.
  virtual View map_view(Handle mapping) = 0;

  virtual void unmap_view(View view) noexcept = 0;

  // Throws KernelError when another program cut the object's file short
  // while it was in use here, which only our emulation allows (a kernel32
  // object never shrinks). The emulation never lets that crash the process:
  // from the cut on, the mapping reads as zeros, writes go nowhere, and
  // every operation on the event fails (a wait within a second). So what
  // was read or written before a check is only good if the check passes.
  // `view` is the mapping's view to look at, or empty for an event.
  virtual void check_intact(Handle object, View view) = 0;

  // Opens the named event in its own mode and state, or creates it in `mode`
  // and not signalled. Never throws for a system failure: it reports it.
  virtual EventOpening create_event(const std::string& name, EventMode mode) = 0;

  // Each returns false, having changed nothing, on a null or failed handle.
  virtual bool reset_event(Handle event) noexcept = 0;
  virtual bool set_event(Handle event) noexcept = 0;
  virtual bool pulse_event(Handle event) noexcept = 0;

  // Waits until the event is signalled or `limit` has passed on the
  // monotonic clock; never reports a timeout before `limit` has elapsed.
  // A negative limit counts as 0, kForever never runs out. A null or closed
  // handle, or a handle that is not an event, gives kFailed at once; so does
  // a wait in our emulation while 128 others wait on the same event.
  virtual WaitOutcome wait(Handle event, std::chrono::milliseconds limit) noexcept = 0;

  // Sets `to_set` and waits on `to_wait` as one step: the wait has begun
  // before the set, so a pulse that anyone sends after seeing the set
  // releases this waiter. Gives kFailed, having set nothing, when either
  // handle is not an event.
  virtual WaitOutcome signal_and_wait(Handle to_set, Handle to_wait,
                                      std::chrono::milliseconds limit) noexcept = 0;

  // Takes our own programs' turn at the open block `mapping` (a lock that
  // no game sees: on Windows the named mutex `name`, in our emulation a lock
  // on the block's own file), waiting at most `limit`; close() gives it back,
  // and must come before the mapping's. A holder that dies gives it back
  // too. Returns a null handle when another holder kept it for all of
  // `limit`; throws KernelError when the lock cannot be made.
  virtual Handle take_turn(Handle mapping, const std::string& name,
                           std::chrono::milliseconds limit) = 0;

  // A short note of the current user's, kept under `name` after every
  // process has ended, until it is taken: take_note returns it and removes
  // it, or returns nothing when there is none. Throws KernelError when the
  // note cannot be kept or read.
  virtual void keep_note(const std::string& name, const std::string& text) = 0;
  virtual std::optional<std::string> take_note(const std::string& name) = 0;

  // Closes a mapping, an event or a turn; a null handle is ignored. No other
  // thread may be inside a call on the handle then, nor make one after: a
  // waiter that a set released may return before the setter's call has.
  virtual void close(Handle object) noexcept = 0;
};

// The platform's own kernel, alive for the whole process.
Kernel& system_kernel();

}  // namespace quorlin::kernel
