// Under Wine (or Windows): one exchange through the link against
// quorlin-standin.exe answering at once, against its floor, the same
// exchange made with the fewest kernel32 calls, turn about; a bare
// ping-pong of two named events between two Windows processes is shown for
// reference.
// Usage: exchange_bench_win [COUNT]   (with quorlin-standin.exe serving)
//        exchange_bench_win --peer PING PONG   (the ping-pong's other side)

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "figure.h"
#include "latency.h"
#include "link/exchange.h"

namespace {

using Clock = std::chrono::steady_clock;
// Rounds run before any sample is kept, in both measurements: a count of 10,000 makes 10,200
// rounds and 10,000 samples.
constexpr int kWarmUp = 200;

// The peer's loop: each ping is answered by one pong. It ends by itself once no ping has come for
// 5 seconds, so it does not outlive a parent that died.
int serve_ping_pong(const char* ping_name, const char* pong_name) {
  // Creating a named event that exists opens it, so either process may come first. Both events
  // reset themselves: one SetEvent releases one wait, and neither side has to clear anything
  // between rounds.
  HANDLE ping = CreateEventA(nullptr, FALSE, FALSE, ping_name);
  HANDLE pong = CreateEventA(nullptr, FALSE, FALSE, pong_name);
  while (WaitForSingleObject(ping, 5000) == WAIT_OBJECT_0) {
    SetEvent(pong);
  }
  return 0;
}

// Starts this same program as the peer and times the round trip from setting one event to waking
// on the other. The process id in the names keeps two benchmarks running at once from answering
// each other.
quorlin::bench::Latency ping_pong(int count) {
  const std::string id = std::to_string(GetCurrentProcessId());
  const std::string ping_name = "quorlin bench ping " + id;
  const std::string pong_name = "quorlin bench pong " + id;
  HANDLE ping = CreateEventA(nullptr, FALSE, FALSE, ping_name.c_str());
  HANDLE pong = CreateEventA(nullptr, FALSE, FALSE, pong_name.c_str());
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  // The event names hold spaces, and the path may too, so each is quoted. Unquoted, the peer would
  // see more than four arguments and take itself for a benchmark.
  std::string command =
      "\"" + std::string(self) + "\" --peer \"" + ping_name + "\" \"" + pong_name + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION peer = {};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &peer)) {
    std::fprintf(stderr, "exchange_bench_win: could not start the peer\n");
    std::exit(1);
  }
  std::vector<std::chrono::nanoseconds> samples;
  // A ping set before the peer is up stays set until the peer waits for it, so no handshake is
  // needed. The peer's start falls into the first round, which the warm-up drops.
  for (int i = 0; i < kWarmUp + count; ++i) {
    const auto start = Clock::now();
    SetEvent(ping);
    WaitForSingleObject(pong, 5000);
    const auto took = Clock::now() - start;
    if (i >= kWarmUp) {
      samples.push_back(took);
    }
  }
  // Without this the peer would linger until its 5 second wait ran out.
  TerminateProcess(peer.hProcess, 0);
  CloseHandle(peer.hThread);
  CloseHandle(peer.hProcess);
  CloseHandle(ping);
  CloseHandle(pong);
  return quorlin::bench::latency_of(samples);
}

// The least one exchange, opened and closed per call, takes from kernel32.
std::chrono::nanoseconds bare_exchange() {
  // The clock covers opening and closing the handles as well as the wait, since all of that is
  // done again for each exchange.
  const auto start = Clock::now();
  HANDLE block = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                    quorlin::link::kBlockSize, "Creatures Village_mem");
  char* view = static_cast<char*>(MapViewOfFile(block, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  HANDLE turn = CreateMutexA(nullptr, FALSE, "Creatures Village_mutex");
  // The mutex is held from before the request is written until the reply is copied out, so that
  // another client using it cannot overwrite the block in between.
  WaitForSingleObject(turn, 16'000);
  HANDLE request = CreateEventA(nullptr, FALSE, FALSE, "Creatures Village_request");
  HANDLE result = CreateEventA(nullptr, FALSE, FALSE, "Creatures Village_result");
  // Request and reply share the place 24 bytes into the block. The 7 bytes are the six characters
  // of the command and its closing null.
  std::memcpy(view + 24, "outv 1", 7);
  // A result still set from an earlier exchange would end the wait below at once, and the request
  // itself would be read as the reply. So it is cleared before the request is signalled.
  ResetEvent(result);
  // A pulse wakes only a thread that is already waiting and leaves nothing set behind it.
  PulseEvent(request);
  const bool answered = WaitForSingleObject(result, 5000) == WAIT_OBJECT_0;
  // Copied up to the first null while the view is still mapped and the mutex still held.
  const std::string reply(view + 24);
  CloseHandle(result);
  CloseHandle(request);
  ReleaseMutex(turn);
  CloseHandle(turn);
  UnmapViewOfFile(view);
  CloseHandle(block);
  if (!answered || reply != "1") {
    std::fprintf(stderr, "exchange_bench_win: the bare client was not answered\n");
  }
  return Clock::now() - start;
}

struct Both {
  quorlin::bench::Latency ours;
  quorlin::bench::Latency bare;
};

// Each round makes one exchange of each kind, so a slow moment of the machine falls on both, and
// the warm-up drops both samples of a round together.
Both exchanges(int count) {
  std::vector<std::chrono::nanoseconds> ours;
  std::vector<std::chrono::nanoseconds> bare;
  for (int i = 0; i < kWarmUp + count; ++i) {
    const auto start = Clock::now();
    quorlin::link::exchange(quorlin::kernel::system(), quorlin::link::kGameNames, "outv 1");
    const auto took = Clock::now() - start;
    const auto took_bare = bare_exchange();
    if (i >= kWarmUp) {
      ours.push_back(took);
      bare.push_back(took_bare);
    }
  }
  return Both{quorlin::bench::latency_of(ours), quorlin::bench::latency_of(bare)};
}

}  // namespace

int main(int argc, char** argv) {
  // Tested before the first argument is read as a count, because the peer is this same program.
  if (argc == 4 && std::string(argv[1]) == "--peer") {
    return serve_ping_pong(argv[2], argv[3]);
  }
  const int count = argc > 1 ? std::atoi(argv[1]) : 10'000;
  const Both both = exchanges(count);
  const auto reference = ping_pong(count);
  quorlin::bench::report_figure("Wine: exchange, median (vs a bare kernel32 client)",
                                both.ours.median, both.bare.median, "us", 1.5);
  quorlin::bench::report_figure("Wine: exchange, p99 (vs a bare kernel32 client)", both.ours.p99,
                                both.bare.p99, "us", 1.5);
  quorlin::bench::report_figure("Wine: exchange, median (vs event ping-pong)", both.ours.median,
                                reference.median, "us", 0);
  return 0;
}
