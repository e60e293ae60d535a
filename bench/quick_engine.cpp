// An engine's TCP side that answers every request at once with "1", so that
// the TCP rows can show the client's own cost without openc2e's poll of its
// socket, which it makes every 16 ms.
// Usage: quick_engine   (prints its port on a line, then serves until killed)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main() {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 64) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    std::perror("quick_engine");
    return 1;
  }
  std::printf("%u\n", ntohs(address.sin_port));
  std::fflush(stdout);
  for (;;) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      continue;
    }
    // The request ends where the engine's would: at "rscr" and a line feed.
    std::string request;
    char buffer[65536];
    ssize_t got = 0;
    while (request.find("rscr\n") == std::string::npos &&
           (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
      request.append(buffer, static_cast<std::size_t>(got));
    }
    (void)!::send(fd, "1", 1, MSG_NOSIGNAL);
    ::close(fd);
  }
}
