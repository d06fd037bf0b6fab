// Throughput and peak memory of the analysis core on a large generated log:
//   kezo-bench [--benchmark_filter=...]    (KEZO_BENCH_MB sets the log size, default 200)
//   KEZO_BENCH_WRITE=FILE kezo-bench       writes the generated log to FILE instead, for the
//                                          command-line benchmark (bench/cli_bench.sh)
// Peak resident memory is reported as counters (MiB): the whole process, and above what was
// resident once the log text and its line index were built.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_log.h"
#include "kezo/parser.h"
#include "kezo/session.h"
#include "kezo/summary.h"

namespace {

using kezo::bench::BenchLog;

double peakResidentMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;  // Linux reports KiB
}

// Resident now, from /proc (Linux); the peak alone would hide the parse under the transient
// peak of building the log.
double residentMiB() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long long pages = 0;
  unsigned long long resident = 0;
  int read = std::fscanf(statm, "%llu %llu", &pages, &resident);
  std::fclose(statm);
  if (read != 2) return 0;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576;
}

struct Fixture {
  BenchLog log;
  double baselineMiB = 0;
};

const Fixture& fixture() {
  static const Fixture built = [] {
    size_t megabytes = 200;
    if (const char* given = std::getenv("KEZO_BENCH_MB"))
      megabytes = std::strtoul(given, nullptr, 10);
    Fixture f{kezo::bench::buildBenchLog(megabytes * 1000 * 1000), 0};
    f.baselineMiB = residentMiB();
    return f;
  }();
  return built;
}

void reportSize(benchmark::State& state, const Fixture& f) {
  auto iterations = static_cast<int64_t>(state.iterations());
  state.SetBytesProcessed(iterations * static_cast<int64_t>(f.log.text.size()));
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(f.log.lines.size()) * static_cast<double>(iterations),
                         benchmark::Counter::kIsRate);
  state.counters["log_MB"] = static_cast<double>(f.log.text.size()) / 1e6;
  state.counters["lines"] = static_cast<double>(f.log.lines.size());
  state.counters["peak_rss_MiB"] = peakResidentMiB();
  state.counters["peak_above_log_MiB"] = peakResidentMiB() - f.baselineMiB;
}

// The whole text in one call, as the overlay's preview and the tests do.
void BM_ParseLog(benchmark::State& state) {
  const Fixture& f = fixture();
  size_t fights = 0;
  for (auto _ : state) {
    kezo::CombatLogSession session = kezo::parseLog(f.log.text);
    fights = session.fights().size();
    benchmark::DoNotOptimize(fights);
  }
  state.counters["fights"] = static_cast<double>(fights);
  state.counters["generated_fights"] = static_cast<double>(f.log.fights);
  reportSize(state, f);
}

// What opening a file does: 4 MiB pieces cut after their last line feed.
void BM_FeedInChunks(benchmark::State& state) {
  const Fixture& f = fixture();
  constexpr size_t CHUNK = 4194304;
  std::string_view text = f.log.text;
  for (auto _ : state) {
    kezo::CombatLogSession session;
    for (size_t at = 0; at < text.size();) {
      size_t end = std::min(at + CHUNK, text.size());
      size_t lastFeed = text.rfind('\n', end - 1);
      if (lastFeed == std::string_view::npos || lastFeed < at) lastFeed = end - 1;
      session.feed(text.substr(at, lastFeed + 1 - at));
      at = lastFeed + 1;
    }
    session.finish();
    benchmark::DoNotOptimize(session.fights().size());
  }
  reportSize(state, f);
}

// The line parser alone, on lines already cut out of the text.
void BM_ParseLine(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    size_t accepted = 0;
    for (std::string_view line : f.log.lines) {
      std::optional<kezo::LogEvent> event = kezo::parseLine(line);
      accepted += event.has_value();
      benchmark::DoNotOptimize(event);
    }
    benchmark::DoNotOptimize(accepted);
  }
  reportSize(state, f);
}

BENCHMARK(BM_ParseLog)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FeedInChunks)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ParseLine)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  if (const char* path = std::getenv("KEZO_BENCH_WRITE")) {
    const std::string& text = fixture().log.text;
    std::FILE* file = std::fopen(path, "wb");
    bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (file != nullptr && std::fclose(file) != 0) written = false;
    if (!written) std::fprintf(stderr, "kezo-bench: cannot write %s\n", path);
    return written ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
