#ifndef QUORLIN_BENCH_PAGE_EXCHANGE_H
#define QUORLIN_BENCH_PAGE_EXCHANGE_H

/* One exchange with the game under its own names, as docs/posix-objects.md's
 * "Being a client" has it, with a limit of 5 seconds: the exchange's floor.
 * The reply goes to `reply`, cut to `reply_size` - 1 bytes and ended by a
 * 0 byte. Returns 1 when the game answered in time. Exits when the game's
 * objects cannot be opened. */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

int page_exchange(const char* request, char* reply, size_t reply_size);

#ifdef __cplusplus
}
#endif

#endif
