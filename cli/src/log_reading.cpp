#include "log_reading.h"

#include "kezo/host/log_files.h"
#include "kezo/summary.h"

namespace kezo::cli {

std::string fileBaseName(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::variant<OpenedLog, std::string> openLogFile(const std::string& path) {
  OpenedLog log{fileBaseName(path), std::nullopt, CombatLogSession()};
  log.midnight = logFileMidnight(log.fileName);
  // Line-aligned chunks until nothing more comes: a last line without its line feed is not read,
  // just as when the window opens the file.
  uint64_t offset = 0;
  for (;;) {
    host::Outcome<host::ReadChunk> outcome = host::readFrom(path, offset);
    if (const std::string* failure = std::get_if<std::string>(&outcome)) return *failure;
    const host::ReadChunk& chunk = std::get<host::ReadChunk>(outcome);
    if (chunk.text.empty()) break;
    log.session.feed(chunk.text);
    offset = chunk.offset;
    if (offset >= chunk.size) break;
  }
  log.session.finish();
  return log;
}

}  // namespace kezo::cli
