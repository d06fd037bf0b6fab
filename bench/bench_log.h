#pragma once
// A large log in the demo's line format, built in memory for the parser benchmarks.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kezo::bench {

struct BenchLog {
  std::string text;
  std::vector<std::string_view> lines;  // into text, without their line feeds
  size_t fights = 0;
};

// At least minBytes of back-to-back fights. Every fight has its own boss, length, seed and
// start; the group's members (all but the log's owner), their abilities, the adds and a
// companion change from fight to fight, so the maps see thousands of distinct keys.
BenchLog buildBenchLog(size_t minBytes);

}  // namespace kezo::bench
