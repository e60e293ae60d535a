/* The least a program makes of an exchange with an engine over TCP, in C:
 * connect, send the request and the engine's end of a request, read until
 * the engine closes. For the whole-process rows of the bench.
 * Usage: tcp_call [-n COUNT] PORT REQUEST   (COUNT exchanges, one connection
 *        each; prints the last reply) */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static char reply[65536];

static int exchange(unsigned short port, const char* text) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  static char request[65536];
  const int size = snprintf(request, sizeof request, "%s\nrscr\n", text);
  if (connect(fd, (const struct sockaddr*)&address, sizeof address) != 0 ||
      send(fd, request, (size_t)size, MSG_NOSIGNAL) != size) {
    fputs("tcp_call: the engine took no request\n", stderr);
    close(fd);
    return 0;
  }
  size_t have = 0;
  ssize_t got = 0;
  while (have < sizeof reply - 1 &&
         (got = recv(fd, reply + have, sizeof reply - 1 - have, 0)) > 0) {
    have += (size_t)got;
  }
  close(fd);
  reply[have] = '\0';
  return 1;
}

int main(int argc, char** argv) {
  long count = 1;
  int first = 1;
  if (argc == 5 && strcmp(argv[1], "-n") == 0) {
    count = strtol(argv[2], NULL, 10);
    first = 3;
  }
  if (argc != first + 2 || count < 1) {
    fputs("usage: tcp_call [-n COUNT] PORT REQUEST\n", stderr);
    return 2;
  }
  for (long k = 0; k < count; ++k) {
    if (!exchange((unsigned short)atoi(argv[first]), argv[first + 1])) {
      return 3;
    }
  }
  puts(reply);
  return 0;
}
