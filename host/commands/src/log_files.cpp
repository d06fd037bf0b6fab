#include "kezo/host/log_files.h"

#include <algorithm>
#include <memory>

#include "os_files.h"
#include "save_text.h"
#include "text_rules.h"

namespace kezo::host {

namespace {

template <class T>
const std::string* failureIn(const Outcome<T>& outcome) {
  return std::get_if<1>(&outcome);
}

// Newest first; among equal times the greater name first, byte by byte.
bool newerThan(const LogFileInfo& a, const LogFileInfo& b) {
  if (a.modified != b.modified) return a.modified > b.modified;
  return a.name > b.name;
}

// Bytes of the chunk that a call hands out: up to the last line feed, or the
// whole chunk when it is full and holds none, so that reading always advances.
std::size_t completeLineBytes(std::string_view chunk, bool chunkIsFull) {
  const auto lastLineFeed = chunk.rfind('\n');
  if (lastLineFeed != std::string_view::npos) return lastLineFeed + 1;
  return chunkIsFull ? chunk.size() : 0;
}

}  // namespace

Outcome<std::string> defaultLogDir() {
  auto dir = os::defaultLogDir();
  if (succeeded(dir) && containsNul(valueOf(dir))) {
    return failure<std::string>(std::string(kNulInPath));
  }
  return dir;
}

Outcome<std::vector<LogFileInfo>> listLogs(const std::string& dir) {
  std::vector<LogFileInfo> logs;
  if (containsNul(dir)) return failure<std::vector<LogFileInfo>>(std::string(kNulInPath));
  if (dir.empty()) return logs;
  auto listed = os::forEachDirEntry(dir, [&](std::string_view name) {
    if (!isCombatLogName(name)) return;
    std::string path = os::joinPath(dir, name);
    const auto meta = os::metadata(path);
    // Only a regular file is a log: a FIFO or device that takes a log's name
    // must not become the newest log that a follower waits on.
    if (!meta || meta->kind != os::FileKind::regular) return;
    logs.push_back(LogFileInfo{std::move(path), std::string(name), meta->size, meta->modified});
  });
  if (const auto* error = failureIn(listed)) return failure<std::vector<LogFileInfo>>(*error);
  std::stable_sort(logs.begin(), logs.end(), newerThan);
  return logs;
}

Outcome<ReadChunk> readFrom(const std::string& path, uint64_t offset) {
  ReadBuffer buffer;
  auto read = readInto(path, offset, buffer);
  if (const auto* error = failureIn(read)) return failure<ReadChunk>(*error);
  const ReadView& view = std::get<0>(read);
  return ReadChunk{std::string(view.text), view.offset, view.size};
}

Outcome<ReadView> readInto(const std::string& path, uint64_t offset, ReadBuffer& buffer) {
  if (containsNul(path)) return failure<ReadView>(std::string(kNulInPath));
  auto opened = os::File::openRead(path);
  if (const auto* error = failureIn(opened)) return failure<ReadView>(*error);
  auto& file = std::get<0>(opened);

  const auto length = file.length();
  if (const auto* error = failureIn(length)) return failure<ReadView>(*error);
  const uint64_t size = std::get<0>(length);

  // A file shorter than what the caller has read was replaced or cut:
  // start it again from the beginning.
  const uint64_t begin = offset <= size ? offset : 0;
  if (begin == size) return ReadView{{}, size, size};

  const uint64_t remaining = size - begin;
  const auto count = static_cast<std::size_t>(std::min(remaining, MAX_READ_BYTES));
  const auto positioned = file.seek(begin);
  if (const auto* error = failureIn(positioned)) return failure<ReadView>(*error);

  if (buffer.capacity < count) {
    buffer.bytes = std::make_unique_for_overwrite<char[]>(count);
    buffer.capacity = count;
  }
  char* bytes = buffer.bytes.get();
  std::size_t filled = 0;
  while (filled < count) {
    const auto got = file.read(bytes + filled, count - filled);
    if (const auto* error = failureIn(got)) return failure<ReadView>(*error);
    const std::size_t n = std::get<0>(got);
    if (n == 0) return failure<ReadView>("failed to fill whole buffer");
    filled += n;
  }

  const std::size_t taken = completeLineBytes({bytes, count}, remaining >= MAX_READ_BYTES);
  const std::string_view text = decodeLogTextInto({bytes, taken}, buffer.decoded);
  return ReadView{text, begin + taken, size};
}

Outcome<std::monostate> saveTextThrough(const std::string& path, const std::string& contents,
                                        const WriteStep& write) {
  using Saved = Outcome<std::monostate>;
  if (containsNul(path)) return failure<std::monostate>(std::string(kNulInPath));
  const std::string target = os::saveTarget(path);
  if (const auto meta = os::metadata(target); meta && meta->kind == os::FileKind::other) {
    return failure<std::monostate>(std::string(kNotARegularFile));
  }

  // The new text goes to a file of its own and replaces the old one only when
  // all of it is on the disk: a full disk or a crash leaves the old file whole.
  auto created = os::File::createBeside(target);
  if (const auto* error = failureIn(created)) return failure<std::monostate>(*error);
  os::File& file = std::get<0>(created).first;
  const std::string& temporary = std::get<0>(created).second;
  const auto abandon = [&](std::string error) {
    file.close();  // Windows deletes no file that is still open
    os::removeQuietly(temporary);
    return failure<std::monostate>(std::move(error));
  };

  std::size_t written = 0;
  while (written < contents.size()) {
    const auto accepted = write(file, contents.data() + written, contents.size() - written);
    if (const auto* error = failureIn(accepted)) return abandon(*error);
    const std::size_t n = std::get<0>(accepted);
    if (n == 0) return abandon("failed to write whole buffer");
    written += n;
  }
  const Saved synced = file.syncAndClose();
  if (const auto* error = failureIn(synced)) return abandon(*error);
  const Saved renamed = os::renameOver(temporary, target);
  if (const auto* error = failureIn(renamed)) return abandon(*error);
  return std::monostate{};
}

Outcome<std::monostate> saveText(const std::string& path, const std::string& contents) {
  return saveTextThrough(path, contents, [](os::File& file, const char* bytes, std::size_t count) {
    return file.write(bytes, count);
  });
}

}  // namespace kezo::host
