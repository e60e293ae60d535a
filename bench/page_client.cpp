/*
 * Carries out one request and reply over files shared with the game, using only file locks, mapped
 * memory and futexes. page_exchange opens the text block, the turn and two events, waits for its
 * turn, claims a slot in the result event, writes the request, pulses the request event and sleeps
 * on its slot. Lock bytes carry the life of things: 0 and 1 mark an object as held, 2 guards
 * opening and closing, 3 is the turn, and 64 + k shows that the owner of slot k is alive. Slot
 * words change by compare-and-exchange, so a release and a timeout cannot both win.
 */
#include "page_client.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace quorlin::bench {
namespace {

// The page's numbers, as it gives them.
constexpr std::size_t kBlockSize = 1'048'600;
// The text starts after these bytes, which leaves 1'048'600 - 24 = 1'048'576 bytes for it, 1 MiB.
constexpr std::size_t kHeader = 24;
constexpr std::size_t kEventFileSize = 4096;
constexpr std::size_t kSlots = 128;
constexpr std::uint32_t kMagic = 0x54564551;
// A slot's state sits in the low three bits of its word; the bits above count the claims.
constexpr std::uint32_t kFree = 0, kWaiting = 1, kReleased = 2, kReserved = 3, kClaiming = 4;
constexpr long kLimitMs = 5000;

using U32 = std::atomic_ref<std::uint32_t>;
using U64 = std::atomic_ref<std::uint64_t>;

struct Slot {
  std::uint32_t word;
  std::uint32_t reserved;
  std::uint64_t ticket;
};

// Laid out as in the shared file, so fields must not move: 64 bytes of header and 128 slots of 16
// bytes make 2112, within the 4096 mapped.
struct Event {
  std::uint32_t magic, version, manual_reset, signalled;
  std::uint64_t next_ticket;
  std::uint32_t reserved[10];
  Slot slots[kSlots];
};

// Keeps the claim count: 41 (count 5, waiting) with state kReleased becomes 42.
std::uint32_t with_state(std::uint32_t word, std::uint32_t state) { return (word & ~7U) | state; }

// Monotonic, so a change of the wall clock moves no deadline, and the same clock that
// FUTEX_WAIT_BITSET measures by here.
std::int64_t now_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

// Takes, converts or drops a lock without blocking. It belongs to the open file description, not
// the process, so two opens of one file in this process do conflict.
bool lock(int fd, off_t byte, off_t length, short type) {
  struct flock l = {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = byte;
  l.l_len = length;
  return fcntl(fd, F_OFD_SETLK, &l) == 0;
}

// Does not see locks held through fd itself. A query that fails counts as locked, so nothing is
// taken for abandoned by mistake.
bool locked_by_another(int fd, off_t byte) {
  struct flock l = {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  l.l_start = byte;
  l.l_len = 1;
  return fcntl(fd, F_OFD_GETLK, &l) != 0 || l.l_type != F_UNLCK;
}

// Tries without blocking, pausing 20 us, doubling up to 1 ms, until `ms`.
bool lock_within(int fd, off_t byte, long ms) {
  const std::int64_t deadline = now_ns() + ms * 1'000'000LL;
  long pause = 20'000;
  while (!lock(fd, byte, 1, F_WRLCK)) {
    if (now_ns() >= deadline) {
      return false;
    }
    const timespec wait{0, pause};
    nanosleep(&wait, nullptr);
    pause = pause * 2 > 1'000'000 ? 1'000'000 : pause * 2;
  }
  return true;
}

// Both sides must arrive at the same folder, or they would open different objects. The run folder
// serves only if it is a real directory of this user, closed to group and others.
std::string folder() {
  const std::string uid = std::to_string(geteuid());
  const std::string shm = "/dev/shm/quorlin-" + uid;
  struct stat info = {};
  if (lstat(shm.c_str(), &info) == 0) {
    return shm;
  }
  const std::string run = "/run/user/" + uid;
  if (lstat(run.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
      (info.st_mode & 077) == 0) {
    return run;
  }
  mkdir(shm.c_str(), 0700);
  return shm;
}

// Escapes other bytes as % and two hex digits: "Creatures Village_mem" ends in
// "Creatures%20Village_mem". As % and / are escaped too, different names give different files in
// the one folder.
std::string path_of(const char* kind, const std::string& name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string path = folder() + "/quorlin-" + std::to_string(geteuid()) + "-" + kind + "-";
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
        c == '_' || c == '-') {
      path += ch;
    } else {
      path += '%';
      path += kHex[c >> 4];
      path += kHex[c & 0xF];
    }
  }
  return path;
}

struct Object {
  int fd = -1;
  std::size_t size = 0;
  bool was_held = false;  // another process held it as we opened it
  std::string path;
};

// "To open (or create) an object", steps 1 to 8.
Object open_object(const std::string& path, std::size_t fresh_size, bool event) {
  for (;;) {
    Object object;
    object.path = path;
    object.fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (object.fd < 0 && errno == ENOENT) {
      object.fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      // Another process created the file between the two opens, so go round and open that one.
      if (object.fd < 0 && errno == EEXIST) {
        continue;
      }
      if (object.fd >= 0) {
        fchmod(object.fd, 0600);
      }
    }
    if (object.fd < 0) {
      return object;
    }
    struct stat info = {};
    // The quick way in, for an object already held. The shared lock fails while someone has byte 0
    // exclusively, to reset or remove the file; then byte 2 is waited for instead.
    if (locked_by_another(object.fd, 1) && lock(object.fd, 0, 2, F_RDLCK)) {
      fstat(object.fd, &info);
      // The last holder unlinked the file after our open; a lock on it would share nothing with
      // later openers, so start again.
      if (info.st_nlink == 0) {
        close(object.fd);
        continue;
      }
      object.size = static_cast<std::size_t>(info.st_size);
      object.was_held = true;
      return object;
    }
    if (!lock_within(object.fd, 2, 2000)) {
      close(object.fd);
      object.fd = -1;
      return object;
    }
    fstat(object.fd, &info);
    if (info.st_nlink == 0) {
      close(object.fd);
      continue;
    }
    // Byte 0 is granted exclusively only if nobody holds the object. What was left in it is then
    // stale and is cut to nothing and regrown as zeros, which makes every slot kFree.
    if (lock(object.fd, 0, 1, F_WRLCK)) {
      (void)!ftruncate(object.fd, 0);
      (void)!ftruncate(object.fd, static_cast<off_t>(fresh_size));
      posix_fallocate(object.fd, 0, static_cast<off_t>(fresh_size));
      if (event) {
        const std::uint32_t header[3] = {kMagic, 2, 0};
        (void)!pwrite(object.fd, header, sizeof header, 0);
      }
      object.size = fresh_size;
    } else {
      object.size = static_cast<std::size_t>(info.st_size);
      object.was_held = true;
    }
    // Become a holder before letting go of byte 2; the other way round, the next opener could find
    // no holder and wipe the object.
    lock(object.fd, 0, 2, F_RDLCK);
    lock(object.fd, 2, 1, F_UNLCK);
    return object;
  }
}

// "To close".
void close_object(Object& object) {
  if (object.fd < 0) {
    return;
  }
  // Only the last holder gets byte 0 exclusively, so only it removes the file. Openers waiting on
  // byte 2 then find a link count of 0 and retry.
  if (lock_within(object.fd, 2, 2000) && lock(object.fd, 0, 1, F_WRLCK)) {
    unlink(object.path.c_str());
  }
  close(object.fd);
  object.fd = -1;
}

// Without the private flag, since the words are shared between processes.
long futex(std::uint32_t* word, int op, std::uint32_t value, const timespec* deadline) {
  return syscall(SYS_futex, word, op, value, deadline, nullptr, FUTEX_BITSET_MATCH_ANY);
}

// "Release one", steps 1 to 5.
bool release_one(Event& e, int probe_fd) {
  for (;;) {
    Slot* first = nullptr;
    std::uint32_t word = 0;
    for (Slot& slot : e.slots) {
      const std::uint32_t seen = U32(slot.word).load();
      // The lowest ticket has waited longest, so waiters are released in the order they came.
      if ((seen & 7) == kWaiting && (first == nullptr || slot.ticket < first->ticket)) {
        first = &slot;
        word = seen;
      }
    }
    if (first == nullptr) {
      return false;
    }
    if (!U32(first->word).compare_exchange_strong(word, with_state(word, kReleased))) {
      continue;
    }
    // Nobody woken can mean a waiter not yet asleep, which will still see kReleased. If its lock
    // is gone too, its owner died: the slot is freed and the next waiter tried.
    if (futex(&first->word, FUTEX_WAKE, INT_MAX, nullptr) > 0 ||
        locked_by_another(probe_fd, static_cast<off_t>(64 + (first - e.slots)))) {
      return true;
    }
    std::uint32_t released = with_state(word, kReleased);
    if (!U32(first->word).compare_exchange_strong(released, with_state(word, kFree))) {
      return true;
    }
  }
}

// "Set", auto-reset.
void set(Event& e, int probe_fd) {
  for (;;) {
    if (release_one(e, probe_fd)) {
      return;
    }
    // A waiter may have arrived after the scan. It marks its slot before it looks at the signal,
    // and this stores the signal before looking at the slots, so one of the two notices the other.
    U32(e.signalled).store(1);
    bool waiting = false;
    for (Slot& slot : e.slots) {
      waiting = waiting || (U32(slot.word).load() & 7) == kWaiting;
    }
    std::uint32_t one = 1;
    if (!waiting || !U32(e.signalled).compare_exchange_strong(one, 0)) {
      return;
    }
  }
}

// With nobody waiting the pulse is lost: no signal stays behind for a later wait.
void pulse(Event& e, int probe_fd) {
  U32(e.signalled).store(0);
  release_one(e, probe_fd);
}

// A claimed slot of the result event, its lock held through `lock_fd`.
Slot* claim(Event& e, int lock_fd) {
  for (std::size_t k = 0; k < kSlots; ++k) {
    std::uint32_t word = U32(e.slots[k].word).load();
    if ((word & 7) != kFree) {
      continue;
    }
    // Counts the claim up, so an exchange still holding the old word fails: 40 (count 5, free)
    // becomes 52 (count 6, claiming), then 51 once reserved.
    const std::uint32_t claimed = ((word >> 3) + 1) << 3 | kClaiming;
    if (!U32(e.slots[k].word).compare_exchange_strong(word, claimed)) {
      continue;
    }
    if (!lock(lock_fd, static_cast<off_t>(64 + k), 1, F_WRLCK)) {
      U32(e.slots[k].word).store(with_state(claimed, kFree));
      continue;
    }
    U32(e.slots[k].word).store(with_state(claimed, kReserved));
    return &e.slots[k];
  }
  return nullptr;
}

// A wait's steps 3 to 6, auto-reset; true when released.
bool wait_in(Event& e, Slot& slot, int probe_fd, long ms) {
  // The ticket goes in before the state, as release_one compares the tickets of waiting slots.
  U64(slot.ticket).store(U64(e.next_ticket).fetch_add(1));
  const std::uint32_t waiting = with_state(U32(slot.word).load(), kWaiting);
  U32(slot.word).store(waiting);
  std::uint32_t one = 1;
  if (U32(e.signalled).compare_exchange_strong(one, 0)) {
    std::uint32_t expected = waiting;
    if (!U32(slot.word).compare_exchange_strong(expected, with_state(waiting, kReserved))) {
      // A setter released this slot while we took the signal, so we hold two releases; one is
      // passed on.
      U32(slot.word).store(with_state(waiting, kReserved));
      set(e, probe_fd);
    }
    return true;
  }
  const std::int64_t deadline = now_ns() + ms * 1'000'000LL;
  const timespec until{static_cast<time_t>(deadline / 1'000'000'000LL),
                       static_cast<long>(deadline % 1'000'000'000LL)};
  for (;;) {
    const std::uint32_t seen = U32(slot.word).load();
    if ((seen & 7) == kReleased) {
      std::uint32_t word = seen;
      while (!U32(slot.word).compare_exchange_weak(word, with_state(word, kReserved))) {
      }
      return true;
    }
    if (seen != waiting) {
      return false;
    }
    if (now_ns() >= deadline) {
      std::uint32_t expected = waiting;
      // If this fails, a release came in right at the deadline; the next pass takes it, so it is
      // not lost.
      if (U32(slot.word).compare_exchange_strong(expected, with_state(waiting, kReserved))) {
        return false;
      }
      continue;
    }
    // Returns at once if the word has already changed, and the loop looks again after any return,
    // so early wake-ups do no harm.
    futex(&slot.word, FUTEX_WAIT_BITSET, waiting, &until);
  }
}

}  // namespace

std::string page_exchange(const std::string& request, bool& answered) {
  answered = false;
  std::string reply;
  Object block = open_object(path_of("mem", "Creatures Village_mem"), kBlockSize, false);
  Object turn = open_object(path_of("turn", "Creatures Village_mutex"), 8, false);
  Object request_event =
      open_object(path_of("evt", "Creatures Village_request"), kEventFileSize, true);
  Object result_event =
      open_object(path_of("evt", "Creatures Village_result"), kEventFileSize, true);
  const bool opened =
      block.fd >= 0 && turn.fd >= 0 && request_event.fd >= 0 && result_event.fd >= 0;
  void* mapped = opened ? mmap(nullptr, block.size, PROT_READ | PROT_WRITE, MAP_SHARED, block.fd, 0)
                        : MAP_FAILED;
  void* requests = opened ? mmap(nullptr, kEventFileSize, PROT_READ | PROT_WRITE, MAP_SHARED,
                                 request_event.fd, 0)
                          : MAP_FAILED;
  void* results =
      opened ? mmap(nullptr, kEventFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, result_event.fd, 0)
             : MAP_FAILED;
  // A second open, so that the slot's lock is visible to probes through result_event.fd, which
  // cannot see locks of its own.
  const int lock_fd = open(result_event.path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (mapped == MAP_FAILED || requests == MAP_FAILED || results == MAP_FAILED || lock_fd < 0) {
    std::fprintf(stderr, "page client: could not open the game's objects\n");
    std::exit(1);
  }
  auto& in = *static_cast<Event*>(requests);
  auto& out = *static_cast<Event*>(results);
  Slot* slot = nullptr;
  if (lock_within(turn.fd, 3, 16'000) && (slot = claim(out, lock_fd)) != nullptr) {
    const std::string note = path_of("note", "Quorlin late answer for Creatures Village_mem");
    const int note_fd = open(note.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (note_fd >= 0) {
      close(note_fd);
      unlink(note.c_str());
    }
    char* data = static_cast<char*>(mapped) + kHeader;
    std::memcpy(data, request.c_str(), request.size() + 1);
    // Clears an old signal before the request goes out; done after the pulse, it could wipe the
    // new answer.
    U32(out.signalled).store(0);
    pulse(in, request_event.fd);
    answered = wait_in(out, *slot, result_event.fd, kLimitMs);
    // Filled after a timeout too, with whatever the block then holds, so callers must look at
    // `answered` first.
    reply.assign(data, strnlen(data, block.size - kHeader));
    // Unlocked while still reserved: were the slot freed first, another claimer could take it and
    // fail on the lock.
    lock(lock_fd, static_cast<off_t>(64 + (slot - out.slots)), 1, F_UNLCK);
    std::uint32_t reserved = U32(slot->word).load();
    U32(slot->word).compare_exchange_strong(reserved, with_state(reserved, kFree));
  }
  close(lock_fd);
  // Unmap before closing: a mapping keeps the open file description, and with it the locks, alive.
  munmap(results, kEventFileSize);
  munmap(requests, kEventFileSize);
  close_object(result_event);
  close_object(request_event);
  close_object(turn);
  munmap(mapped, block.size);
  close_object(block);
  return reply;
}

}  // namespace quorlin::bench
