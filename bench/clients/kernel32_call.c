/* The least one exchange with the game takes from kernel32, in C, opened and
 * closed per call, for the whole-process rows of the bench under Wine.
 * Usage: kernel32_call [-n COUNT] REQUEST    prints the last reply
 *        kernel32_call --exchanges COUNT     times COUNT exchanges of "outv 1"
 *                                            after 200, prints
 *                                            "EXCHANGES <tab> median <tab> p99" in us */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The block holds the header and then 1,048,600 - 24 = 1,048,576 bytes of text. */
enum { kBlockSize = 1048600, kHeader = 24, kWarmUp = 200 };

/* Each Create call opens the object if the name already exists, so the client works on the same
   ones as the game. The mutex is held from before the request is written until the reply has been
   copied out. `reply_size` must be at least 1, since the code subtracts 1 from it. */
static int exchange(const char* request, char* reply, size_t reply_size) {
  HANDLE block = CreateFileMappingA(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, kBlockSize,
                                    "Creatures Village_mem");
  char* view = (char*)MapViewOfFile(block, FILE_MAP_ALL_ACCESS, 0, 0, 0);
  HANDLE turn = CreateMutexA(NULL, FALSE, "Creatures Village_mutex");
  WaitForSingleObject(turn, 16000);
  HANDLE requests = CreateEventA(NULL, FALSE, FALSE, "Creatures Village_request");
  HANDLE results = CreateEventA(NULL, FALSE, FALSE, "Creatures Village_result");
  memcpy(view + kHeader, request, strlen(request) + 1);
  /* A result left signalled by an earlier exchange would end the wait below at once, so it is
     cleared before the request goes out. */
  ResetEvent(results);
  /* A pulse releases only a thread that is waiting at that moment and leaves nothing set for a
     later one. */
  PulseEvent(requests);
  const int answered = WaitForSingleObject(results, 5000) == WAIT_OBJECT_0;
  /* Done after a time-out as well, when the block may still hold the request; only the return
     value tells whether `reply` is an answer. A 64-byte buffer keeps at most 63 bytes. */
  const size_t size = strnlen(view + kHeader, kBlockSize - kHeader);
  const size_t kept = size < reply_size - 1 ? size : reply_size - 1;
  memcpy(reply, view + kHeader, kept);
  reply[kept] = '\0';
  CloseHandle(results);
  CloseHandle(requests);
  ReleaseMutex(turn);
  CloseHandle(turn);
  UnmapViewOfFile(view);
  CloseHandle(block);
  return answered;
}

/* Compares instead of subtracting, because a difference such as 0.4 would become 0 as an int and
   the two values would sort as equal. */
static int by_value(const void* a, const void* b) {
  const double x = *(const double*)a;
  const double y = *(const double*)b;
  return (x > y) - (x < y);
}

/* Needs a count above 0, which main checks. Each sample spans a whole exchange, with the opening
   and closing of its objects. */
static int timed(long count) {
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  double* samples = malloc(sizeof(double) * (size_t)count);
  static char reply[64];
  for (long k = 0; k < kWarmUp + count; ++k) {
    QueryPerformanceCounter(&start);
    if (!exchange("outv 1", reply, sizeof reply)) {
      fputs("kernel32_call: no answer\n", stderr);
      return 3;
    }
    QueryPerformanceCounter(&end);
    if (k >= kWarmUp) {
      /* Ticks to microseconds: at 10,000,000 ticks a second, 250 ticks are 25 us. */
      samples[k - kWarmUp] =
          (double)(end.QuadPart - start.QuadPart) * 1e6 / (double)frequency.QuadPart;
    }
  }
  qsort(samples, (size_t)count, sizeof(double), by_value);
  /* Indexes into the sorted samples: for a count of 200 the median is samples[100] and p99 is
     samples[198]. */
  printf("EXCHANGES\t%.3f\t%.3f\n", samples[count / 2], samples[count * 99 / 100]);
  free(samples);
  return 0;
}

int main(int argc, char** argv) {
  /* "--exchanges 0" fails this test and goes on with `first` at 1, where three arguments instead
     of two lead to the usage message. */
  if (argc == 3 && strcmp(argv[1], "--exchanges") == 0 && atol(argv[2]) > 0) {
    return timed(atol(argv[2]));
  }
  long count = 1;
  int first = 1;
  if (argc == 4 && strcmp(argv[1], "-n") == 0) {
    count = atol(argv[2]);
    first = 3;
  }
  if (argc != first + 1 || count < 1) {
    fputs("usage: kernel32_call [-n COUNT] REQUEST | --exchanges COUNT\n", stderr);
    return 2;
  }
  static char reply[65536];
  for (long k = 0; k < count; ++k) {
    if (!exchange(argv[first], reply, sizeof reply)) {
      fputs("kernel32_call: no answer\n", stderr);
      return 3;
    }
  }
  puts(reply);
  return 0;
}
