#include <winsock2.h>
#include <ws2tcpip.h>

#include "base/system_reason.h"
#include "link/socket_api.h"

namespace quorlin::link::net {
namespace {

SOCKET socket_of(Native stream) { return static_cast<SOCKET>(stream); }

Progress progress_of(int error) {
  switch (error) {
    case WSAEWOULDBLOCK:
    case WSAEINPROGRESS:
    case WSAEINTR:
      return Progress::kPending;
    case WSAECONNREFUSED:
      return Progress::kRefused;
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAESHUTDOWN:
      return Progress::kClosed;
    default:
      return Progress::kFailed;
  }
}

// Winsock counts bytes in an int.
int chunk_of(std::size_t size) { return static_cast<int>(size > 1 << 20 ? 1 << 20 : size); }

// Winsock is set up once, for the life of the process.
bool started() {
  static const bool ok = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ok;
}

}  // namespace

Native open_stream() {
  if (!started()) {
    WSASetLastError(WSANOTINITIALISED);
    return kInvalid;
  }
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    return kInvalid;
  }
  u_long non_blocking = 1;
  // FIONBIO is an unsigned code that ioctlsocket takes as a long.
  if (::ioctlsocket(s, static_cast<long>(FIONBIO), &non_blocking) != 0) {
    const int error = WSAGetLastError();
    ::closesocket(s);
    WSASetLastError(error);
    return kInvalid;
  }
  return static_cast<Native>(s);
}

Progress start_connect(Native stream, std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket_of(stream), reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
      0) {
    return Progress::kDone;
  }
  return progress_of(WSAGetLastError());
}

Progress connect_result(Native stream) {
  int error = 0;
  int size = sizeof error;
  if (::getsockopt(socket_of(stream), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                   &size) != 0) {
    return Progress::kFailed;
  }
  WSASetLastError(error);
  return error == 0 ? Progress::kDone : progress_of(error);
}

// select, not WSAPoll: WSAPoll does not report a refused connection on
// every Windows.
bool wait_ready(Native stream, bool for_writing, int ms) {
  fd_set ready;
  fd_set failed;
  FD_ZERO(&ready);
  FD_ZERO(&failed);
  FD_SET(socket_of(stream), &ready);
  FD_SET(socket_of(stream), &failed);
  timeval limit{ms / 1000, (ms % 1000) * 1000};
  return ::select(0, for_writing ? nullptr : &ready, for_writing ? &ready : nullptr, &failed,
                  &limit) != 0;
}

long send_some(Native stream, const char* data, std::size_t size, Progress& progress) {
  const int sent = ::send(socket_of(stream), data, chunk_of(size), 0);
  if (sent == SOCKET_ERROR) {
    progress = progress_of(WSAGetLastError());
    return -1;
  }
  return sent;
}

long receive_some(Native stream, char* data, std::size_t size, Progress& progress) {
  const int got = ::recv(socket_of(stream), data, chunk_of(size), 0);
  if (got == SOCKET_ERROR) {
    progress = progress_of(WSAGetLastError());
    return -1;
  }
  return got;
}

void close_stream(Native stream) noexcept { ::closesocket(socket_of(stream)); }

std::string last_reason() { return base::system_reason(WSAGetLastError()); }

}  // namespace quorlin::link::net
