/*
 * The socket calls over Winsock, reached through function pointers that winsock() loads once, at
 * first use. open_stream is the gate: it gives kInvalid when loading fails, and the calls that use
 * the pointers without a check need a stream that it made. Errors travel in Winsock's last-error
 * slot, from which progress_of and last_reason draw, so a step that could overwrite it puts the
 * error back. A pending connect is settled by connect_result after wait_ready.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdint>
#include <string>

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

// Winsock is loaded at the first connection, from the system's folder: a
// program that imports it pays for loading it at every start, which under
// Wine costs as much as a whole exchange, and most runs never connect.
struct Winsock {
  // decltype names the type alone, so the pointers match the headers' signatures without making
  // the program import the functions.
  decltype(&::WSAStartup) startup = nullptr;
  decltype(&::WSAGetLastError) get_last_error = nullptr;
  decltype(&::WSASetLastError) set_last_error = nullptr;
  decltype(&::socket) socket = nullptr;
  decltype(&::ioctlsocket) ioctl = nullptr;
  decltype(&::connect) connect = nullptr;
  decltype(&::getsockopt) getsockopt = nullptr;
  decltype(&::select) select = nullptr;
  decltype(&::send) send = nullptr;
  decltype(&::recv) recv = nullptr;
  decltype(&::closesocket) close = nullptr;
};

// Fills the pointer from the library. The type is deduced from the field, so the name given must
// be that field's function; the compiler cannot check this.
template <typename Function>
bool find(HMODULE library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
  return function != nullptr;
}

// Null when Winsock cannot be loaded or started; then the error is
// Windows' own, as GetLastError tells it.
const Winsock* winsock() {
  // A local static is initialised once even when threads arrive together, and a failure is kept as
  // well: later calls return null without trying again.
  static const Winsock* const loaded = []() -> const Winsock* {
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // With too small a buffer the call returns the length needed, hence the upper bound; 0 is a
    // failure.
    if (length == 0 || length >= MAX_PATH) {
      return nullptr;
    }
    // The full path keeps a ws2_32.dll in the program's own folder from being loaded instead.
    const HMODULE library = LoadLibraryW((std::wstring(folder) + L"\\ws2_32.dll").c_str());
    static Winsock functions;
    if (library == nullptr || !find(library, "WSAStartup", functions.startup) ||
        !find(library, "WSAGetLastError", functions.get_last_error) ||
        !find(library, "WSASetLastError", functions.set_last_error) ||
        !find(library, "socket", functions.socket) ||
        !find(library, "ioctlsocket", functions.ioctl) ||
        !find(library, "connect", functions.connect) ||
        !find(library, "getsockopt", functions.getsockopt) ||
        !find(library, "select", functions.select) || !find(library, "send", functions.send) ||
        !find(library, "recv", functions.recv) || !find(library, "closesocket", functions.close)) {
      return nullptr;
    }
    WSADATA data;
    const int started = functions.startup(MAKEWORD(2, 2), &data);
    if (started != 0) {
      // WSAStartup returns its error instead of setting it, so it is stored where last_error looks
      // when Winsock is absent.
      SetLastError(static_cast<DWORD>(started));
      return nullptr;
    }
    return &functions;
  }();
  return loaded;
}

// Winsock's own, once it is loaded; Windows' before.
int last_error() {
  return winsock() != nullptr ? winsock()->get_last_error() : static_cast<int>(GetLastError());
}

void set_last_error(int error) {
  if (winsock() != nullptr) {
    winsock()->set_last_error(error);
  }
}

// Network byte order, without Winsock's htons and htonl.
std::uint16_t big_endian(std::uint16_t value) {
  // Windows runs little-endian, so swapping the bytes gives network order: 8080 is 0x1F90 and
  // becomes 0x901F.
  return static_cast<std::uint16_t>((value >> 8) | (value << 8));
}

}  // namespace

Native open_stream() {
  const Winsock* ws = winsock();
  if (ws == nullptr) {
    return kInvalid;
  }
  const SOCKET s = ws->socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    return kInvalid;
  }
  u_long non_blocking = 1;
  // FIONBIO is an unsigned code that ioctlsocket takes as a long.
  if (ws->ioctl(s, static_cast<long>(FIONBIO), &non_blocking) != 0) {
    // Closing may overwrite the last error, so the one from ioctl is kept and put back for
    // last_reason.
    const int error = ws->get_last_error();
    ws->close(s);
    ws->set_last_error(error);
    return kInvalid;
  }
  return static_cast<Native>(s);
}

Progress start_connect(Native stream, std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = big_endian(port);
  // 127.0.0.1, in network byte order.
  address.sin_addr.S_un.S_un_b = {127, 0, 0, 1};
  if (winsock()->connect(socket_of(stream), reinterpret_cast<const sockaddr*>(&address),
                         sizeof address) == 0) {
    return Progress::kDone;
  }
  return progress_of(last_error());
}

Progress connect_result(Native stream) {
  int error = 0;
  int size = sizeof error;
  if (winsock()->getsockopt(socket_of(stream), SOL_SOCKET, SO_ERROR,
                            reinterpret_cast<char*>(&error), &size) != 0) {
    return Progress::kFailed;
  }
  // Stored as the last error, since getsockopt itself succeeded and last_reason would otherwise
  // not know why the connect failed.
  set_last_error(error);
  return error == 0 ? Progress::kDone : progress_of(error);
}

// select, not WSAPoll: WSAPoll does not report a refused connection on
// every Windows.
bool wait_ready(Native stream, bool for_writing, int ms) {
  fd_set ready;
  // Winsock reports a failed connect in the except set, not in the write set; without this set a
  // refusal would look like a timeout.
  fd_set failed;
  FD_ZERO(&ready);
  FD_ZERO(&failed);
  FD_SET(socket_of(stream), &ready);
  FD_SET(socket_of(stream), &failed);
  // Seconds and microseconds: 1500 ms become 1 s and 500000 us.
  timeval limit{ms / 1000, (ms % 1000) * 1000};
  // Winsock ignores the first argument. SOCKET_ERROR (-1) also counts as ready, so the next call
  // meets the error.
  return winsock()->select(0, for_writing ? nullptr : &ready, for_writing ? &ready : nullptr,
                           &failed, &limit) != 0;
}

long send_some(Native stream, const char* data, std::size_t size, Progress& progress) {
  // One call takes at most 1 MiB (1 << 20), so 3 MiB needs three sends or more.
  const int sent = winsock()->send(socket_of(stream), data, chunk_of(size), 0);
  if (sent == SOCKET_ERROR) {
    progress = progress_of(last_error());
    return -1;
  }
  return sent;
}

long receive_some(Native stream, char* data, std::size_t size, Progress& progress) {
  const int got = winsock()->recv(socket_of(stream), data, chunk_of(size), 0);
  if (got == SOCKET_ERROR) {
    progress = progress_of(last_error());
    return -1;
  }
  return got;
}

void close_stream(Native stream) noexcept {
  if (winsock() != nullptr) {
    winsock()->close(socket_of(stream));
  }
}

std::string last_reason() { return base::system_reason(last_error()); }

}  // namespace quorlin::link::net
