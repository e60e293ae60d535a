// Cutting a 2 MB .cos file of 116,000 event scripts into its parts,
// against reading it as quorlin-inject does (its bytes, then the text rule),
// which comes before it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "base/game_text.h"
#include "caos/cos_file.h"
#include "caos/cos_requests.h"
#include "figure.h"

namespace {

constexpr int kEventScripts = 116'000;

// Built on the first call and kept for the whole run. Since k % 10 is one digit, each script line
// is 18 bytes, as in "scrp 2 8 7 9 endm" and its newline: 116,000 of them make 2,088,000 bytes.
const std::string& cos_text() {
  static const std::string text = [] {
    std::string made = "* many small scripts\nsetv va00 1\n";
    for (int k = 0; k < kEventScripts; ++k) {
      made += "scrp 2 8 " + std::to_string(k % 10) + " 9 endm\n";
    }
    return made + "rscr\nscrx 2 8 1 9\n";
  }();
  return text;
}

// The first call writes the file and later calls only return its path. That first call can fall
// inside a timed loop, so the write may be part of one iteration.
const std::string& cos_path() {
  static const std::string path = [] {
    const std::string made = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                             "/quorlin-caos-bench.cos";
    std::FILE* file = std::fopen(made.c_str(), "wb");
    std::fwrite(cos_text().data(), 1, cos_text().size(), file);
    std::fclose(file);
    return made;
  }();
  return path;
}

void read_the_file(benchmark::State& state) {
  for (auto _ : state) {
    std::FILE* file = std::fopen(cos_path().c_str(), "rb");
    // Sized from the text in memory, so one fread can take the whole file; the resize then cuts
    // the string to the bytes really read.
    std::string text(cos_text().size(), '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    const std::string game_text = quorlin::base::game_text_of_input(text);
    benchmark::DoNotOptimize(game_text.data());
  }
}

void split(benchmark::State& state) {
  for (auto _ : state) {
    const auto file = quorlin::caos::split_cos_file(cos_text());
    benchmark::DoNotOptimize(file.event_scripts.data());
  }
}

// Splits again in every iteration, so its time contains that of `split`; the difference between
// the two is the cost of making the requests.
void split_and_make_requests(benchmark::State& state) {
  for (auto _ : state) {
    const auto file = quorlin::caos::split_cos_file(cos_text());
    const auto requests = quorlin::caos::cos_requests(
        cos_text(), file, quorlin::caos::ScriptForm::kOwnRequests, false);
    benchmark::DoNotOptimize(requests.data());
  }
}

// The unit matters beyond the printed table: GetAdjustedRealTime returns times in it, and main
// reports them as "ms" without converting.
BENCHMARK(read_the_file)->Unit(benchmark::kMillisecond);
BENCHMARK(split)->Unit(benchmark::kMillisecond);
BENCHMARK(split_and_make_requests)->Unit(benchmark::kMillisecond);

// Prints the usual table and also keeps each run's time under its benchmark name, which main uses
// to look it up. A second run of the same name would replace the first.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Collector collector;
  // Sends the library's table to standard error, keeping it out of standard output.
  collector.SetOutputStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&collector);
  // Must follow the runs, which read the file. If a filter left out read_the_file, this call
  // creates the file just before removing it.
  std::remove(cos_path().c_str());
  auto& t = collector.times;
  using quorlin::bench::report_figure;
  report_figure(".cos file of 2 MB, 116,000 event scripts, cut into parts (vs reading it)",
                t["split"], t["read_the_file"], "ms", 10);
  report_figure("  for reference: cut and made into requests", t["split_and_make_requests"],
                t["read_the_file"], "ms", 0);
  benchmark::Shutdown();
  return 0;
}
