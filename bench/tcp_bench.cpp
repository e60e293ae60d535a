// The exchange through --tcp against the real openc2e, against a bare
// blocking socket client of the same protocol in the same run, alternating
// so that both see the same engine and the same load.
//   tcp_bench PORT ROUNDS WHAT   (WHAT names the engine in the figures)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "figure.h"
#include "latency.h"
#include "route/tcp_route.h"

namespace {

using Clock = std::chrono::steady_clock;

// The floor: connect, send, read until the close, with nothing else.
std::string bare_exchange(std::uint16_t port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(request.size())) {
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
      reply.append(buffer, static_cast<std::size_t>(got));
    }
  }
  ::close(fd);
  return reply;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: tcp_bench PORT ROUNDS WHAT\n", stderr);
    return 2;
  }
  const auto port = static_cast<std::uint16_t>(std::atoi(argv[1]));
  const int rounds = std::atoi(argv[2]);
  quorlin::route::TcpRoute route(port);
  const std::string request = quorlin::link::tcp_request("outv 1");
  std::vector<std::chrono::nanoseconds> ours;
  std::vector<std::chrono::nanoseconds> bare;
  int wrong = 0;
  for (int i = 0; i < rounds; ++i) {
    auto start = Clock::now();
    wrong += route.exchange("outv 1", quorlin::link::kWaitLimit, nullptr).reply == "1" ? 0 : 1;
    ours.push_back(Clock::now() - start);
    start = Clock::now();
    wrong += bare_exchange(port, request) == "1" ? 0 : 1;
    bare.push_back(Clock::now() - start);
  }
  if (wrong > 0) {
    std::fprintf(stderr, "tcp_bench: %d wrong replies\n", wrong);
    return 1;
  }
  const quorlin::bench::Latency our = quorlin::bench::latency_of(ours);
  const quorlin::bench::Latency floor = quorlin::bench::latency_of(bare);
  const std::string what = argv[3];
  quorlin::bench::report_figure("TCP: exchange with " + what + ", median (vs a bare socket client)",
                                our.median, floor.median, "us", 1.2);
  quorlin::bench::report_figure("TCP: exchange with " + what + ", p99 (vs a bare socket client)",
                                our.p99, floor.p99, "us", 1.2);
  return 0;
}
