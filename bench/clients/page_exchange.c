/* A client of the game in C, written from docs/posix-objects.md alone and
 * sharing no code with src/kernel: the least that one exchange, opened and
 * closed per call, must do by the page's steps. */
#define _GNU_SOURCE
#include "page_exchange.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/futex.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

/* An event takes a 64-byte header and 128 slots of 16 bytes, 2112 bytes in all, so it fits its
   4096-byte file. */
enum { kBlockSize = 1048600, kHeader = 24, kEventFileSize = 4096, kSlots = 128 };
/* A slot's state, held in the low three bits of its word. A client's slot goes from free through
   claiming to reserved, then waiting, then back to reserved by a release or a time-out, and at
   last to free. */
enum { kFree = 0, kWaiting = 1, kReleased = 2, kReserved = 3, kClaiming = 4 };
static const uint32_t kMagic = 0x54564551;
static const long kLimitMs = 5000;

/* `word` joins the state to a count of claims in the upper 29 bits, so a compare-and-swap made for
   an earlier claim fails on a later one. `ticket` gives the waiters their order. */
struct slot {
  uint32_t word;
  uint32_t reserved;
  uint64_t ticket;
};

/* Mapped by several processes at once, so field sizes and order are fixed: the slots start at byte
   64. */
struct event {
  uint32_t magic, version, manual_reset, signalled;
  uint64_t next_ticket;
  uint32_t reserved[10];
  struct slot slots[kSlots];
};

/* A negative `fd` means the object is not open. `path` is kept so that the last user can unlink
   the file. */
struct object {
  int fd;
  size_t size;
  char path[512];
};

#define LOAD(p) __atomic_load_n((p), __ATOMIC_SEQ_CST)
#define STORE(p, v) __atomic_store_n((p), (v), __ATOMIC_SEQ_CST)
/* On failure the value found is written to `expected`; the retry loop in wait_in depends on that. */
#define CAS(p, expected, v) \
  __atomic_compare_exchange_n((p), (expected), (v), 0, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)

/* Changes the state and keeps the claim count: 43 (count 5, state 3) with state 1 becomes 41. */
static uint32_t with_state(uint32_t word, uint32_t state) { return (word & ~7U) | state; }

/* The monotonic clock is the one FUTEX_WAIT_BITSET measures its absolute deadline by, so wait_in
   can pass on a time computed from this. */
static int64_t now_ns(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (int64_t)now.tv_sec * 1000000000LL + now.tv_nsec;
}

/* These locks belong to the open file description, not the process: two separate opens in one
   process exclude each other, and a description may convert a lock it holds. The call returns at
   once when the range is taken. */
static int lock(int fd, off_t byte, off_t length, short type) {
  struct flock l = {0};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = byte;
  l.l_len = length;
  return fcntl(fd, F_OFD_SETLK, &l) == 0;
}

/* Asking about a write lock finds others' read locks too. Locks of `fd`'s own description are not
   reported, and a failed query counts as locked. */
static int locked_by_another(int fd, off_t byte) {
  struct flock l = {0};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  l.l_start = byte;
  l.l_len = 1;
  return fcntl(fd, F_OFD_GETLK, &l) != 0 || l.l_type != F_UNLCK;
}

/* Tries without blocking, pausing 20 us, doubling up to 1 ms, until `ms`. */
static int lock_within(int fd, off_t byte, long ms) {
  const int64_t deadline = now_ns() + ms * 1000000LL;
  long pause = 20000;
  while (!lock(fd, byte, 1, F_WRLCK)) {
    if (now_ns() >= deadline) {
      return 0;
    }
    const struct timespec wait = {0, pause};
    nanosleep(&wait, NULL);
    pause = pause * 2 > 1000000 ? 1000000 : pause * 2;
  }
  return 1;
}

/* Clients of one user meet only if they choose the same folder. An existing /dev/shm entry comes
   first, then a /run/user directory that is the user's own and closed to others; with neither, the
   /dev/shm one is made. */
static void folder(char* out, size_t size) {
  struct stat info;
  snprintf(out, size, "/dev/shm/quorlin-%u", (unsigned)geteuid());
  if (lstat(out, &info) == 0) {
    return;
  }
  char run[64];
  snprintf(run, sizeof run, "/run/user/%u", (unsigned)geteuid());
  if (lstat(run, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
      (info.st_mode & 077) == 0) {
    snprintf(out, size, "%s", run);
    return;
  }
  mkdir(out, 0700);
}

static void path_of(char* out, size_t size, const char* kind, const char* name) {
  static const char kHex[] = "0123456789ABCDEF";
  char where[256];
  folder(where, sizeof where);
  int at = snprintf(out, size, "%s/quorlin-%u-%s-", where, (unsigned)geteuid(), kind);
  /* Leaves room for a three-byte escape and the final 0; a longer name is cut. A space becomes
     %20, so "Creatures Village_mem" ends the path as "Creatures%20Village_mem". */
  for (const char* p = name; *p != '\0' && (size_t)at + 4 < size; ++p) {
    const unsigned char c = (unsigned char)*p;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
        c == '_' || c == '-') {
      out[at++] = (char)c;
    } else {
      out[at++] = '%';
      out[at++] = kHex[c >> 4];
      out[at++] = kHex[c & 0xF];
    }
  }
  out[at] = '\0';
}

/* "To open (or create) an object", steps 1 to 8. */
static struct object open_object(const char* kind, const char* name, size_t fresh_size, int event) {
  struct object object;
  path_of(object.path, sizeof object.path, kind, name);
  for (;;) {
    struct stat info;
    object.size = 0;
    object.fd = open(object.path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (object.fd < 0 && errno == ENOENT) {
      object.fd = open(object.path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      /* Another process made the file between the two opens, so go back and open that one. */
      if (object.fd < 0 && errno == EEXIST) {
        continue;
      }
      if (object.fd >= 0) {
        /* The umask may have taken bits away from the mode given to open. */
        fchmod(object.fd, 0600);
      }
    }
    if (object.fd < 0) {
      return object;
    }
    /* The quick way in. Users hold read locks on bytes 0 and 1, and byte 1 is locked only after
       set-up is done, so a lock there means the contents are ready. The read lock fails while
       someone has byte 0 for writing. */
    if (locked_by_another(object.fd, 1) && lock(object.fd, 0, 2, F_RDLCK)) {
      fstat(object.fd, &info);
      /* The last user unlinked the file after it was opened here. Nobody else can reach it by name
         any more, so start again. */
      if (info.st_nlink == 0) {
        close(object.fd);
        continue;
      }
      object.size = (size_t)info.st_size;
      return object;
    }
    /* Byte 2 admits one process at a time to set-up or removal. */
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
    /* A write lock on byte 0 is granted only when no other user has it read-locked. What the file
       holds is then left over, and cutting it to 0 before growing it turns all of it to zeros.
       Otherwise the object is in use and only its size is taken. */
    if (lock(object.fd, 0, 1, F_WRLCK)) {
      if (ftruncate(object.fd, 0) != 0 || ftruncate(object.fd, (off_t)fresh_size) != 0) {
        close(object.fd);
        object.fd = -1;
        return object;
      }
      /* Asks for the storage now, since a store through the mapping to a page that cannot be
         supplied raises SIGBUS. */
      posix_fallocate(object.fd, 0, (off_t)fresh_size);
      if (event) {
        const uint32_t header[3] = {kMagic, 2, 0};
        if (pwrite(object.fd, header, sizeof header, 0) != (ssize_t)sizeof header) {
          close(object.fd);
          object.fd = -1;
          return object;
        }
      }
      object.size = fresh_size;
    } else {
      object.size = (size_t)info.st_size;
    }
    /* Turns the write lock on byte 0 into a read lock and adds byte 1. This must come before byte
       2 is released, or the next opener could find no user and reset the file. */
    lock(object.fd, 0, 2, F_RDLCK);
    lock(object.fd, 2, 1, F_UNLCK);
    return object;
  }
}

/* "To close". */
static void close_object(struct object* object) {
  if (object->fd < 0) {
    return;
  }
  /* With byte 2 held, getting byte 0 for writing proves this is the last user. If either lock
     fails the file stays, and an opener who finds it without users resets it. */
  if (lock_within(object->fd, 2, 2000) && lock(object->fd, 0, 1, F_WRLCK)) {
    unlink(object->path);
  }
  close(object->fd);
  object->fd = -1;
}

/* The waiters are in other processes, so the operations are used without the private flag. */
static long futex(uint32_t* word, int op, uint32_t value, const struct timespec* deadline) {
  return syscall(SYS_futex, word, op, value, deadline, NULL, FUTEX_BITSET_MATCH_ANY);
}

/* "Release one", steps 1 to 5. */
static int release_one(struct event* e, int probe_fd) {
  for (;;) {
    struct slot* first = NULL;
    uint32_t word = 0;
    for (int k = 0; k < kSlots; ++k) {
      const uint32_t seen = LOAD(&e->slots[k].word);
      /* The lowest ticket wins, so the longest waiter is released first. */
      if ((seen & 7) == kWaiting && (first == NULL || e->slots[k].ticket < first->ticket)) {
        first = &e->slots[k];
        word = seen;
      }
    }
    if (first == NULL) {
      return 0;
    }
    /* Fails if the slot changed since it was read, for instance by a time-out; the search then
       starts over. */
    if (!CAS(&first->word, &word, with_state(word, kReleased))) {
      continue;
    }
    /* A woken sleeper proves the release arrived. With none asleep, a lock on the slot's byte (69
       for slot 5) shows its owner is still there and will see the new state. `probe_fd` must not
       be the description holding that lock, which would not be reported. */
    if (futex(&first->word, FUTEX_WAKE, INT_MAX, NULL) > 0 ||
        locked_by_another(probe_fd, (off_t)(64 + (first - e->slots)))) {
      return 1;
    }
    uint32_t released = with_state(word, kReleased);
    /* The owner is gone: free its slot and look for another waiter. If the swap fails, the slot
       was taken up after all and the release counts. */
    if (!CAS(&first->word, &released, with_state(word, kFree))) {
      return 1;
    }
  }
}

/* "Set", auto-reset. */
static void set(struct event* e, int probe_fd) {
  for (;;) {
    if (release_one(e, probe_fd)) {
      return;
    }
    /* A waiter may have arrived after release_one found none, so the slots are read again once the
       signal is stored. If one is waiting, the signal is taken back and handed over; if it cannot
       be taken back, someone has already used it. */
    STORE(&e->signalled, 1);
    int waiting = 0;
    for (int k = 0; k < kSlots; ++k) {
      waiting = waiting || (LOAD(&e->slots[k].word) & 7) == kWaiting;
    }
    uint32_t one = 1;
    if (!waiting || !CAS(&e->signalled, &one, 0)) {
      return;
    }
  }
}

/* Clears the signal and releases at most one waiter, so with nobody waiting the pulse leaves no
   trace. */
static void pulse(struct event* e, int probe_fd) {
  STORE(&e->signalled, 0);
  release_one(e, probe_fd);
}

/* A claimed slot of the result event, its lock held through `lock_fd`. */
static struct slot* claim(struct event* e, int lock_fd) {
  for (int k = 0; k < kSlots; ++k) {
    uint32_t word = LOAD(&e->slots[k].word);
    if ((word & 7) != kFree) {
      continue;
    }
    /* Raises the claim count by one: 32 (count 4, free) becomes 44 (count 5, claiming). */
    const uint32_t claimed = ((word >> 3) + 1) << 3 | kClaiming;
    if (!CAS(&e->slots[k].word, &word, claimed)) {
      continue;
    }
    /* The slot becomes reserved only once its byte is locked. If the lock is refused, the slot is
       given back and the next one tried; NULL means none could be had. */
    if (!lock(lock_fd, 64 + k, 1, F_WRLCK)) {
      STORE(&e->slots[k].word, with_state(claimed, kFree));
      continue;
    }
    STORE(&e->slots[k].word, with_state(claimed, kReserved));
    return &e->slots[k];
  }
  return NULL;
}

/* A wait's steps 3 to 6, auto-reset; 1 when released. */
static int wait_in(struct event* e, struct slot* slot, int probe_fd, long ms) {
  /* The ticket must be in place before the state says waiting, because release_one reads it as
     soon as it sees that state. */
  STORE(&slot->ticket, __atomic_fetch_add(&e->next_ticket, 1, __ATOMIC_SEQ_CST));
  const uint32_t waiting = with_state(LOAD(&slot->word), kWaiting);
  STORE(&slot->word, waiting);
  uint32_t one = 1;
  /* Catches a signal stored before this slot was seen waiting. If the slot was released as well,
     two signals have reached one wait, so one is passed on through set. */
  if (CAS(&e->signalled, &one, 0)) {
    uint32_t expected = waiting;
    if (!CAS(&slot->word, &expected, with_state(waiting, kReserved))) {
      STORE(&slot->word, with_state(waiting, kReserved));
      set(e, probe_fd);
    }
    return 1;
  }
  const int64_t deadline = now_ns() + ms * 1000000LL;
  const struct timespec until = {(time_t)(deadline / 1000000000LL),
                                 (long)(deadline % 1000000000LL)};
  for (;;) {
    const uint32_t seen = LOAD(&slot->word);
    if ((seen & 7) == kReleased) {
      uint32_t word = seen;
      while (!CAS(&slot->word, &word, with_state(word, kReserved))) {
      }
      return 1;
    }
    if (seen != waiting) {
      return 0;
    }
    if (now_ns() >= deadline) {
      /* A release can arrive just as time runs out. The swap then fails, and the next pass finds
         the released state and reports success. */
      uint32_t expected = waiting;
      if (CAS(&slot->word, &expected, with_state(waiting, kReserved))) {
        return 0;
      }
      continue;
    }
    /* The kernel sleeps only while the word still equals `waiting`, so a release since the load
       above is not missed. Early wake-ups merely go round the loop again. */
    futex(&slot->word, FUTEX_WAIT_BITSET, waiting, &until);
  }
}

int page_exchange(const char* request, char* reply, size_t reply_size) {
  int answered = 0;
  reply[0] = '\0';
  struct object block = open_object("mem", "Creatures Village_mem", kBlockSize, 0);
  struct object turn = open_object("turn", "Creatures Village_mutex", 8, 0);
  struct object requests = open_object("evt", "Creatures Village_request", kEventFileSize, 1);
  struct object results = open_object("evt", "Creatures Village_result", kEventFileSize, 1);
  if (block.fd < 0 || turn.fd < 0 || requests.fd < 0 || results.fd < 0) {
    fputs("page client: could not open the game's objects\n", stderr);
    exit(1);
  }
  char* data = mmap(NULL, block.size, PROT_READ | PROT_WRITE, MAP_SHARED, block.fd, 0);
  struct event* in = mmap(NULL, kEventFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, requests.fd, 0);
  struct event* out = mmap(NULL, kEventFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, results.fd, 0);
  /* A second description of the result file holds the slot's lock, so that a probe through
     `results.fd` can see it. */
  const int lock_fd = open(results.path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (data == MAP_FAILED || in == MAP_FAILED || out == MAP_FAILED || lock_fd < 0) {
    fputs("page client: could not map the game's objects\n", stderr);
    exit(1);
  }
  struct slot* slot = NULL;
  /* Byte 3 of the turn file is held until that file is closed below, after the reply has been
     copied and the slot given back. */
  if (lock_within(turn.fd, 3, 16000) && (slot = claim(out, lock_fd)) != NULL) {
    char note[512];
    path_of(note, sizeof note, "note", "Quorlin late answer for Creatures Village_mem");
    const int note_fd = open(note, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (note_fd >= 0) {
      close(note_fd);
      unlink(note);
    }
    memcpy(data + kHeader, request, strlen(request) + 1);
    /* The old signal is cleared before the pulse. An answer that comes before wait_in starts stays
       in `signalled` and is found there. */
    STORE(&out->signalled, 0);
    pulse(in, requests.fd);
    answered = wait_in(out, slot, results.fd, kLimitMs);
    const size_t size = strnlen(data + kHeader, block.size - kHeader);
    const size_t kept = size < reply_size - 1 ? size : reply_size - 1;
    memcpy(reply, data + kHeader, kept);
    reply[kept] = '\0';
    /* Unlocked before it is marked free; the other way round, a new claimer could see a free slot
       and be refused its lock. */
    lock(lock_fd, (off_t)(64 + (slot - out->slots)), 1, F_UNLCK);
    uint32_t reserved = LOAD(&slot->word);
    CAS(&slot->word, &reserved, with_state(reserved, kFree));
  }
  close(lock_fd);
  munmap(out, kEventFileSize);
  munmap(in, kEventFileSize);
  close_object(&results);
  close_object(&requests);
  close_object(&turn);
  munmap(data, block.size);
  close_object(&block);
  return answered;
}
