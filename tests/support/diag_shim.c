/* Preloaded into a program under test, takes away what the system tells of
 * a socket's peer: QUORLIN_TEST_DIAG=refuse makes a netlink socket fail to
 * open, =empty makes its answer empty; QUORLIN_TEST_PROC=refuse makes
 * /proc/net/tcp and /proc/net/tcp6 fail to open. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/types.h>

static int quiet_netlink = -1;

/* The next definition of `name`, as a plain address: ISO C has no cast from
 * dlsym's object pointer to a function pointer, so callers copy it. */
static void* next_of(const char* name) { return dlsym(RTLD_NEXT, name); }

static int is_mode(const char* variable, const char* mode) {
  const char* value = getenv(variable);
  return value != NULL && strcmp(value, mode) == 0;
}

int socket(int domain, int type, int protocol) {
  int (*real)(int, int, int) = NULL;
  void* found = next_of("socket");
  memcpy(&real, &found, sizeof real);
  if (domain == AF_NETLINK && is_mode("QUORLIN_TEST_DIAG", "refuse")) {
    errno = EACCES;
    return -1;
  }
  const int fd = real(domain, type, protocol);
  if (domain == AF_NETLINK && is_mode("QUORLIN_TEST_DIAG", "empty")) {
    quiet_netlink = fd;
  }
  return fd;
}

ssize_t recv(int fd, void* buffer, size_t size, int flags) {
  ssize_t (*real)(int, void*, size_t, int) = NULL;
  void* found = next_of("recv");
  memcpy(&real, &found, sizeof real);
  if (fd >= 0 && fd == quiet_netlink) {
    return 0;
  }
  return real(fd, buffer, size, flags);
}

static int refused(const char* path) {
  if (path != NULL && strncmp(path, "/proc/net/tcp", 13) == 0 &&
      is_mode("QUORLIN_TEST_PROC", "refuse")) {
    errno = EACCES;
    return 1;
  }
  return 0;
}

static int open_with(const char* name, const char* path, int flags, mode_t mode) {
  if (refused(path)) {
    return -1;
  }
  int (*real)(const char*, int, ...) = NULL;
  void* found = next_of(name);
  memcpy(&real, &found, sizeof real);
  return real(path, flags, mode);
}

int open(const char* path, int flags, ...) {
  va_list more;
  va_start(more, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(more, mode_t) : 0;
  va_end(more);
  return open_with("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list more;
  va_start(more, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(more, mode_t) : 0;
  va_end(more);
  return open_with("open64", path, flags, mode);
}
