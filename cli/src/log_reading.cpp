#include "log_reading.h"

#include <filesystem>
#include <memory>

#include "kezo/summary.h"

namespace kezo::cli {

std::string fileBaseName(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::filesystem::path pathFromUtf8(const std::string& path) {
  std::u8string text(path.begin(), path.end());
  return std::filesystem::path(text);
}

namespace {

// How one pass over the log ended, when nothing failed.
enum class Pass { Read, Shrank };

bool isStandardInput(const LogInput& input) {
  return input.path == "-" && input.standardInput != nullptr;
}

// Opening a pipe or a device for reading waits for a writer, or never ends: such a file is
// refused before it is opened.
host::Result<void> refuseIfNotRegular(const std::string& path) {
  std::error_code error;
  std::filesystem::file_status status = std::filesystem::status(pathFromUtf8(path), error);
  if (error) return {};  // the reader tells why it cannot be read
  if (std::filesystem::is_fifo(status) || std::filesystem::is_character_file(status) ||
      std::filesystem::is_block_file(status) || std::filesystem::is_socket(status)) {
    return host::fail("not a regular file (a pipe, device or socket is never read as a log)");
  }
  return {};
}

// Line-aligned chunks until nothing more comes: a last line without its line feed is not read,
// just as when the window opens the file. Each chunk goes to the session, then afterChunk runs.
// The session takes a chunk's lines as the reader hands them out, while they are still in the
// processor's cache.
host::Result<Pass> feedFile(const LogInput& input, CombatLogSession& session,
                            const std::function<void()>& afterChunk) {
  if (host::Result<void> regular = refuseIfNotRegular(input.path); !regular) {
    return std::move(regular).error();
  }
  uint64_t offset = 0;
  host::ReadBuffer buffer;  // one for the whole file: the session copies what it keeps
  for (;;) {
    host::Result<host::ReadView> read = input.reader(
        input.path, offset, buffer, [&](std::string_view lines) { session.feed(lines); });
    if (!read) return std::move(read).error();
    const host::ReadView& chunk = *read;
    // The reader starts such a file over from 0, which would append the new text to the old.
    if (offset > chunk.size) return Pass::Shrank;
    if (chunk.offset == offset) break;  // no whole line more
    session.feed(chunk.text);
    if (afterChunk) afterChunk();
    offset = chunk.offset;
    if (offset >= chunk.size) break;
  }
  session.finish();
  if (afterChunk) afterChunk();
  return Pass::Read;
}

// Standard input in the pieces read_from would make of the same bytes in a file: up to
// MAX_READ_BYTES, cut after the last line feed (or whole when full without one), each decoded
// on its own. Bytes after the last line feed are not read.
host::Result<Pass> feedStream(std::istream& in, CombatLogSession& session,
                              const std::function<void()>& afterChunk) {
  const auto limit = static_cast<size_t>(host::MAX_READ_BYTES);
  std::string pending;
  for (;;) {
    size_t had = pending.size();
    pending.resize(limit);
    in.read(pending.data() + had, static_cast<std::streamsize>(limit - had));
    pending.resize(had + static_cast<size_t>(in.gcount()));
    if (in.bad()) return host::fail("standard input could not be read");
    bool full = pending.size() == limit;
    size_t lastLineFeed = pending.rfind('\n');
    size_t taken = lastLineFeed != std::string::npos ? lastLineFeed + 1 : full ? limit : 0;
    if (taken == 0) break;
    session.feed(host::decodeLogText(std::string_view(pending).substr(0, taken)));
    if (afterChunk) afterChunk();
    pending.erase(0, taken);
    if (!full && in.eof()) break;
  }
  session.finish();
  if (afterChunk) afterChunk();
  return Pass::Read;
}

host::Result<Pass> feed(const LogInput& input, CombatLogSession& session,
                        const std::function<void()>& afterChunk) {
  if (isStandardInput(input)) return feedStream(*input.standardInput, session, afterChunk);
  return feedFile(input, session, afterChunk);
}

}  // namespace

host::Result<OpenedLog> openLogFile(const LogInput& input) {
  OpenedLog log{fileBaseName(input.path), std::nullopt, CombatLogSession()};
  log.midnight = logFileMidnight(log.fileName);
  for (int pass = 0;; ++pass) {
    host::Result<Pass> ended = feed(input, log.session, {});
    if (!ended) return std::move(ended).error();
    if (*ended == Pass::Read) return log;
    if (pass == 1) return host::fail(SHRANK_WHILE_READ);
    log.session = CombatLogSession();
  }
}

host::Result<void> streamLogFights(const LogInput& input,
                                   const std::function<void(const Fight&)>& onFight,
                                   const StreamHooks& hooks) {
  bool handedOver = false;
  for (int pass = 0;; ++pass) {
    CombatLogSession session;
    host::Result<Pass> ended = feed(input, session, [&] {
      for (const std::unique_ptr<Fight>& fight : session.takeFights()) {
        handedOver = true;
        onFight(*fight);
      }
    });
    if (!ended) return std::move(ended).error();
    if (*ended == Pass::Read) {
      if (hooks.onFinished) hooks.onFinished(session);
      return {};
    }
    if (pass == 1) return host::fail(SHRANK_WHILE_READ);
    if (handedOver) {
      // Fights already written cannot be taken back: a second pass would add the new file's.
      if (!hooks.onRestart) return host::fail(SHRANK_WHILE_READ);
      hooks.onRestart();
      handedOver = false;
    }
  }
}

}  // namespace kezo::cli
