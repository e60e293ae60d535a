#pragma once

// The handful of kernel operations that the game link needs: a named
// shared-memory mapping with a view of it, and named events with Windows
// semantics. One interface, so the link above it is written once; each
// platform (kernel32, our POSIX emulation, the tests' recording fake)
// implements it.
//
// One way to fail: an operation that makes or opens something (a mapping,
// a view, an event, a turn) throws KernelError, whose message names
// the object and gives the system's reason; an operation on an open handle
// never throws, but says it failed by its result (false, kFailed), except
// check_intact, which throws when the object was cut short. Every
// operation is safe from any thread, except close() (see there).

#include <chrono>
#include <cstddef>
#include <cstdint>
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

class Kernel {
 public:
  virtual ~Kernel() = default;

  // Opens the named mapping at its own size, or creates it at `size` bytes,
  // zero-filled; `existed`, when given, says which it did. The mapping lives
  // while any process holds it open; a holder that dies lets go of it.
  // Throws KernelError when neither is possible, or when the object under
  // that name is not ours to use (another user's, or of another kind).
  virtual Handle create_mapping(const std::string& name, std::uint32_t size,
                                bool* existed = nullptr) = 0;

  // Maps the whole of an open mapping for reading and writing; the view's
  // size is the mapping's own, which may be smaller than asked for when
  // another program made it. Throws KernelError on failure.
  virtual View map_view(Handle mapping) = 0;

  // Unmaps a view that map_view gave; an empty view is ignored. The caller
  // must unmap every view of a mapping before closing the mapping: on
  // POSIX the last close removes the object's name even while a view is
  // still mapped, and the next opener makes a new object.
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
  // and not signalled. Throws KernelError when neither is possible, as
  // create_mapping does.
  virtual Handle create_event(const std::string& name, EventMode mode) = 0;

  // set leaves the event signalled until a wait takes it (auto-reset: one
  // wait) or reset clears it; when waiters are present, an auto-reset set
  // releases one of them and leaves the event not signalled. pulse releases
  // the waiters present at that moment (one for auto-reset, all for
  // manual-reset) and leaves the event not signalled, even if it was. Each
  // returns false, having changed nothing, on a null, closed or failed handle.
  virtual bool reset_event(Handle event) noexcept = 0;
  virtual bool set_event(Handle event) noexcept = 0;
  virtual bool pulse_event(Handle event) noexcept = 0;

  // Waits until the event is signalled or `limit` has passed on the
  // monotonic clock; never reports a timeout before `limit` has elapsed,
  // whatever wakes the thread meanwhile. Any limit is allowed: a negative
  // one counts as 0 (a look, without waiting), kForever never runs out. A null or closed
  // handle, or a handle that is not an event, gives kFailed at once; so does
  // a wait in our emulation while 128 others wait on the same event.
  virtual WaitOutcome wait(Handle event, std::chrono::milliseconds limit) noexcept = 0;

  // Claims now the slot in `event` that this handle's waits will use, and
  // keeps it with the handle, so that a wait that follows cannot fail for
  // want of one. False on a handle that is not an event, and in our
  // emulation while 128 others wait on the event (kernel32 has no such
  // bound).
  virtual bool keep_waiter_slot(Handle event) noexcept = 0;

  // Sets `to_set` and waits on `to_wait` as one step: the wait has begun
  // before the set, so a pulse that anyone sends after seeing the set
  // releases this waiter. Gives kFailed, having set nothing, when either
  // handle is not an event.
  virtual WaitOutcome signal_and_wait(Handle to_set, Handle to_wait,
                                      std::chrono::milliseconds limit) noexcept = 0;

  // Takes the turn: the game's mutex `name` (on Windows the named mutex,
  // in our emulation a lock on a file of its own), waiting at most `limit`;
  // close() gives it back, and must come before the block's. A holder that
  // dies gives it back too. Returns a null handle when another holder kept
  // it for all of `limit`; throws KernelError when the lock cannot be made.
  virtual Handle take_turn(const std::string& name, std::chrono::milliseconds limit) = 0;

  // Whether some process may hold the mapping `name` open now, asked
  // without opening anything that could make it. False only where that
  // can be known (our emulation); kernel32 can tell only by opening, so
  // there it is always true.
  virtual bool mapping_may_be_held(const std::string& name) noexcept = 0;

  // Closes a mapping, an event or a turn; a null handle is ignored. No other
  // thread may be inside a call on the handle then, nor make one after: a
  // waiter that a set released may return before the setter's call has.
  // A handle used after its close may name another object by then; a turn
  // must be closed before its mapping, and a mapping's views unmapped first.
  virtual void close(Handle object) noexcept = 0;
};

// The platform's own kernel, alive for the whole process.
Kernel& system_kernel();

}  // namespace quorlin::kernel
