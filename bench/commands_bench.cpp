// Host file commands: read_from throughput over a large log read to its end
// in chunks, and list_logs over a folder of thousands of logs.
//
//   kezo-commands-bench [--mb 200] [--logs 5000] [--dir /tmp]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "kezo/host/log_files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Formats one block of log lines in memory and writes it over and over, so a file of hundreds of
// megabytes needs little formatting. Only whole blocks are written: the file holds at least the
// asked bytes and overshoots by less than one block. With latin1, each line carries a 0xE9 byte
// followed by a space, which is not valid UTF-8, so the reader meets such text all through the
// file.
void writeLog(const fs::path& path, uint64_t bytes, bool latin1) {
  std::ofstream out(path, std::ios::binary);
  std::string block;
  // The size is tested before a line is added, so the last line stays whole and the block ends
  // slightly above 1 MiB.
  for (int i = 0; block.size() < (1 << 20); ++i) {
    block += "[21:14:0" + std::to_string(i % 10) +
             ".123] [@Kezo Rezov#689203382607999|(12.3,45.6,7.8,90.0)|(4500/4500)] "
             "[Training Dummy {2857785339412480}:1 |(1.0,2.0,3.0,4.0)|(0/100000)] "
             "[Force Lightning {808226812068057}] [ApplyEffect {836045448945477}: Damage "
             "{836045448945501}] (" +
             std::to_string(1000 + i % 4000) + (latin1 ? "* energy \xE9" : "* energy") +
             " {836045448940874}) <" + std::to_string(i % 9000) + ">\r\n";
  }
  uint64_t written = 0;
  while (written < bytes) {
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
    written += block.size();
  }
}

void benchReadFrom(const fs::path& dir, uint64_t megabytes, bool latin1) {
  const fs::path log = dir / (latin1 ? "combat_latin1.txt" : "combat_utf8.txt");
  writeLog(log, megabytes << 20, latin1);
  const std::string path = log.string();

  for (int run = 0; run < 3; ++run) {
    uint64_t offset = 0;
    uint64_t textBytes = 0;
    int calls = 0;
    const auto start = Clock::now();
    for (;;) {
      const auto read = kezo::host::readFrom(path, offset);
      if (!read) {
        std::fprintf(stderr, "read_from failed: %s\n", read.error().message.c_str());
        std::exit(1);
      }
      const auto& chunk = *read;
      ++calls;
      // Empty text marks the end of the log. The call is counted before this test, so the printed
      // number of calls includes the last one, which brings nothing.
      if (chunk.text.empty()) break;
      textBytes += chunk.text.size();
      offset = chunk.offset;
    }
    const double seconds = secondsSince(start);
    std::printf("read_from %-7s run %d: %.1f MB in %d calls, %.3f s, %.0f MB/s (text %.1f MB)\n",
                latin1 ? "latin1" : "utf8", run + 1, static_cast<double>(offset) / 1e6, calls,
                seconds, static_cast<double>(offset) / 1e6 / seconds,
                static_cast<double>(textBytes) / 1e6);
  }
  fs::remove(log);
}

void benchListLogs(const fs::path& dir, int count) {
  const fs::path folder = dir / "logs";
  fs::create_directories(folder);
  // The counter at the end keeps names apart once the date and time parts repeat: i = 13 gives
  // combat_2024-02-14_13_13_00_000013.txt. Every tenth i also gets a .bak file, so 5000 logs come
  // with 500 other files.
  for (int i = 0; i < count; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "combat_2024-%02d-%02d_%02d_%02d_00_%06d.txt", 1 + i % 12,
                  1 + i % 28, i % 24, i % 60, i);
    std::ofstream(folder / name) << "x\n";
    // Other files of the folder are filtered out by name without metadata.
    if (i % 10 == 0) std::ofstream(folder / (std::string(name) + ".bak")) << "x\n";
  }
  for (int run = 0; run < 5; ++run) {
    const auto start = Clock::now();
    const auto listed = kezo::host::listLogs(folder.string());
    const double seconds = secondsSince(start);
    std::printf("list_logs run %d: %zu logs in %.2f ms\n", run + 1, listed ? listed->size() : 0,
                seconds * 1e3);
  }
  fs::remove_all(folder);
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t megabytes = 200;
  int logs = 5000;
  fs::path base = fs::temp_directory_path();
  // Flags are read in pairs with their values: a last flag without a value is ignored, and an
  // unknown flag is skipped together with its value.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    if (flag == "--mb") megabytes = std::strtoull(argv[i + 1], nullptr, 10);
    if (flag == "--logs") logs = std::atoi(argv[i + 1]);
    if (flag == "--dir") base = argv[i + 1];
  }
  // A subfolder of its own lets the final remove_all clear everything without touching what else
  // the base folder holds.
  const fs::path dir = base / ("kezo-commands-bench-" + std::to_string(::time(nullptr)));
  fs::create_directories(dir);
  benchReadFrom(dir, megabytes, false);
  benchReadFrom(dir, megabytes, true);
  benchListLogs(dir, logs);
  fs::remove_all(dir);
  return 0;
}
