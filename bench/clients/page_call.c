/* The page's client as a program of its own, for the whole-process rows of
 * the bench: the start of a C program and its exchanges.
 * Usage: page_call [-n COUNT] REQUEST
 * Makes COUNT exchanges (1 unless told) with the game under its own names,
 * and prints the last reply. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "page_exchange.h"

int main(int argc, char** argv) {
  long count = 1;
  int first = 1;
  if (argc == 4 && strcmp(argv[1], "-n") == 0) {
    count = strtol(argv[2], NULL, 10);
    first = 3;
  }
  if (argc != first + 1 || count < 1) {
    fputs("usage: page_call [-n COUNT] REQUEST\n", stderr);
    return 2;
  }
  static char reply[65536];
  for (long k = 0; k < count; ++k) {
    if (!page_exchange(argv[first], reply, sizeof reply)) {
      fputs("page_call: no answer\n", stderr);
      return 3;
    }
  }
  puts(reply);
  return 0;
}
