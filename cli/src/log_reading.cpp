#include "log_reading.h"

#include <memory>

#include "kezo/host/log_files.h"
#include "kezo/summary.h"

namespace kezo::cli {

std::string fileBaseName(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// Line-aligned chunks until nothing more comes: a last line without its line feed is not read,
// just as when the window opens the file. Each chunk goes to the session, then afterChunk runs.
std::optional<std::string> feedFile(const std::string& path, CombatLogSession& session,
                                    const std::function<void()>& afterChunk) {
  uint64_t offset = 0;
  host::ReadBuffer buffer;  // one for the whole file: the session copies what it keeps
  for (;;) {
    host::Outcome<host::ReadView> outcome = host::readInto(path, offset, buffer);
    if (!host::succeeded(outcome)) return host::failureOf(outcome);
    const host::ReadView& chunk = host::valueOf(outcome);
    if (chunk.text.empty()) break;
    session.feed(chunk.text);
    if (afterChunk) afterChunk();
    offset = chunk.offset;
    if (offset >= chunk.size) break;
  }
  session.finish();
  if (afterChunk) afterChunk();
  return std::nullopt;
}

}  // namespace

std::variant<OpenedLog, std::string> openLogFile(const std::string& path) {
  OpenedLog log{fileBaseName(path), std::nullopt, CombatLogSession()};
  log.midnight = logFileMidnight(log.fileName);
  if (std::optional<std::string> failure = feedFile(path, log.session, {})) return *failure;
  return log;
}

std::optional<std::string> streamLogFights(const std::string& path,
                                           const std::function<void(const Fight&)>& onFight) {
  CombatLogSession session;
  return feedFile(path, session, [&] {
    for (const std::unique_ptr<Fight>& fight : session.takeFights()) onFight(*fight);
  });
}

}  // namespace kezo::cli
