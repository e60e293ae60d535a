// The request and reply conversions of a 1 MiB text against the plain
// memory operations that bound them.

#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "figure.h"
#include "link/char_map.h"
#include "link/codec.h"

namespace {

using quorlin::kernel::View;
using quorlin::link::kHeaderSize;

// 1,048,576 bytes of text. The blocks add the header before it and one byte after it for the
// closing 0.
constexpr std::size_t kTextSize = 1 << 20;

// Built once and shared by the three reply benchmarks, which only read it. The text repeats A to Z
// (k = 27 gives 'B') and so has no 0 before its end: each scan covers the full length.
std::vector<unsigned char>& block_with_reply() {
  static std::vector<unsigned char> block = [] {
    std::vector<unsigned char> bytes(kHeaderSize + kTextSize + 1, 0);
    for (std::size_t k = 0; k < kTextSize; ++k) {
      bytes[kHeaderSize + k] = static_cast<unsigned char>('A' + k % 26);
    }
    return bytes;
  }();
  return block;
}

void reply_conversion(benchmark::State& state) {
  auto& block = block_with_reply();
  for (auto _ : state) {
    std::string reply = quorlin::link::read_reply(View{block.data(), block.size()});
    benchmark::DoNotOptimize(reply.data());
  }
}

// The bound for reply_conversion: find the end, make a string of that length and copy, with no
// byte changed. The string is made inside the loop, so its allocation is timed here too.
void strlen_and_memcpy(benchmark::State& state) {
  auto& block = block_with_reply();
  for (auto _ : state) {
    const char* text = reinterpret_cast<const char*>(block.data() + kHeaderSize);
    const std::size_t length = std::strlen(text);
    std::string copy(length, '\0');
    std::memcpy(copy.data(), text, length);
    benchmark::DoNotOptimize(copy.data());
  }
}

// Does the work in the plainest way, one byte at a time for both the length and the mapping, to
// show what a simple loop costs.
void table_lookup_per_byte(benchmark::State& state) {
  auto& block = block_with_reply();
  for (auto _ : state) {
    std::size_t length = 0;
    while (block[kHeaderSize + length] != 0) {
      ++length;
    }
    std::string reply(length, '\0');
    for (std::size_t k = 0; k < length; ++k) {
      reply[k] = quorlin::link::kCharMap[block[kHeaderSize + k]];
    }
    benchmark::DoNotOptimize(reply.data());
  }
}

// Block and text are made before the loop, so only the conversion is timed; each iteration writes
// over the same bytes.
void request_conversion(benchmark::State& state) {
  std::vector<unsigned char> block(kHeaderSize + kTextSize + 1, 0);
  const std::string text(kTextSize, 'x');
  for (auto _ : state) {
    quorlin::link::write_request(View{block.data(), block.size()}, text);
    benchmark::DoNotOptimize(block.data());
  }
}

// Uses the same sizes and the same target position as request_conversion, but copies only the
// text.
void plain_memcpy(benchmark::State& state) {
  std::vector<unsigned char> block(kHeaderSize + kTextSize + 1, 0);
  const std::string text(kTextSize, 'x');
  for (auto _ : state) {
    std::memcpy(block.data() + kHeaderSize, text.data(), text.size());
    benchmark::DoNotOptimize(block.data());
  }
}

// The function names registered here become the keys that main looks up, so renaming one means
// changing its string there.
BENCHMARK(reply_conversion);
BENCHMARK(strlen_and_memcpy);
BENCHMARK(table_lookup_per_byte);
BENCHMARK(request_conversion);
BENCHMARK(plain_memcpy);

// Keeps each run's time per iteration, in microseconds, for the figures.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // No unit is set on these benchmarks, so times come in nanoseconds: 52,000 is stored as 52
      // us.
      times[run.benchmark_name()] = run.GetAdjustedRealTime() / 1000.0;
    }
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Collector collector;
  // The table goes to standard error, apart from standard output.
  collector.SetOutputStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&collector);
  // Looking up a name that did not run, for example because of a filter, adds it with a time of 0.
  auto& t = collector.times;
  using quorlin::bench::report_figure;
  report_figure("reply conversion, 1 MiB (vs strlen + memcpy)", t["reply_conversion"],
                t["strlen_and_memcpy"], "us", 1.5);
  report_figure("  for reference: per-byte table lookup, 1 MiB", t["table_lookup_per_byte"],
                t["strlen_and_memcpy"], "us", 0);
  report_figure("request conversion, 1 MiB (vs memcpy)", t["request_conversion"], t["plain_memcpy"],
                "us", 1.5);
  benchmark::Shutdown();
  return 0;
}
