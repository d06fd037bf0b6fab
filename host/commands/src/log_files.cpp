#include "kezo/host/log_files.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "kezo/utf8.h"
#include "os_files.h"
#include "save_text.h"
#include "text_rules.h"

namespace kezo::host {

namespace {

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

// How much of a chunk readInParts reads at a time: small enough that the block is still in the
// processor's cache when it is checked and parsed, large enough that the calls cost little.
constexpr std::size_t READ_BLOCK = 128 * 1024;

bool allAscii(std::string_view bytes) {
  return endOfAscii(bytes, 0) == bytes.size();
}

}  // namespace

Result<std::string> defaultLogDir() {
  auto dir = os::defaultLogDir();
  if (dir && containsNul(*dir)) return fail(std::string(kNulInPath));
  return dir;
}

Result<std::vector<LogFileInfo>> listLogs(const std::string& dir) {
  std::vector<LogFileInfo> logs;
  if (containsNul(dir)) return fail(std::string(kNulInPath));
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
  if (!listed) return std::move(listed).error();
  std::stable_sort(logs.begin(), logs.end(), newerThan);
  return logs;
}

Result<ReadChunk> readFrom(const std::string& path, uint64_t offset) {
  ReadBuffer buffer;
  auto read = readInto(path, offset, buffer);
  if (!read) return std::move(read).error();
  const ReadView& view = *read;
  return ReadChunk{std::string(view.text), view.offset, view.size};
}

Result<ReadView> readInto(const std::string& path, uint64_t offset, ReadBuffer& buffer) {
  return readInParts(path, offset, buffer, {});
}

Result<ReadView> readInParts(const std::string& path, uint64_t offset, ReadBuffer& buffer,
                             const EarlyLines& early) {
  if (containsNul(path)) return fail(std::string(kNulInPath));
  auto opened = os::File::openRead(path);
  if (!opened) return std::move(opened).error();
  auto& file = *opened;

  const auto length = file.length();
  if (!length) return length.error();
  const uint64_t size = *length;

  // A file shorter than what the caller has read was replaced or cut:
  // start it again from the beginning.
  const uint64_t begin = offset <= size ? offset : 0;
  if (begin == size) return ReadView{{}, size, size};

  const uint64_t remaining = size - begin;
  const auto count = static_cast<std::size_t>(std::min(remaining, MAX_READ_BYTES));
  const auto positioned = file.seek(begin);
  if (!positioned) return positioned.error();

  if (buffer.capacity < count) {
    buffer.bytes = std::make_unique_for_overwrite<char[]>(count);
    buffer.capacity = count;
  }
  char* bytes = buffer.bytes.get();
  // Lines go early only to a reader that continues where it left off. While they do, each block
  // is read in just after the partial line that the last one left, at the buffer's start, so the
  // same few blocks of memory are written and read again and again, and stay in the cache.
  bool handing = early && begin == offset;
  std::size_t fetched = 0;  // bytes of the chunk read so far
  std::size_t handed = 0;   // bytes of the chunk that went early: whole lines, all ASCII
  std::size_t held = 0;     // bytes at bytes[0] not handed over: the chunk's bytes from `handed`
  while (fetched < count) {
    const std::size_t want = handing ? std::min(count - fetched, READ_BLOCK) : count - fetched;
    std::size_t got = 0;
    while (got < want) {
      const auto n = file.read(bytes + held + got, want - got);
      if (!n) return n.error();
      if (*n == 0) return fail("failed to fill whole buffer");
      got += *n;
    }
    const std::string_view fresh(bytes + held, got);
    fetched += got;
    held += got;
    if (!handing) continue;
    handing = allAscii(fresh);
    const std::size_t lastLineFeed = handing ? fresh.rfind('\n') : std::string_view::npos;
    if (lastLineFeed == std::string_view::npos) continue;
    const std::size_t lines = held - got + lastLineFeed + 1;
    early(std::string_view(bytes, lines));
    handed += lines;
    held -= lines;
    std::memmove(bytes, bytes + lines, held);
  }

  // Whole lines, or the whole chunk when it is full and holds no line feed at all.
  const std::size_t rest =
      completeLineBytes({bytes, held}, remaining >= MAX_READ_BYTES && handed == 0);
  // UTF-8 holds or fails line by line past ASCII, so the rest decodes on its own as the whole
  // chunk would: as it is when the chunk is UTF-8, one character per byte when it is not.
  const std::string_view text = decodeLogTextInto({bytes, rest}, buffer.decoded);
  return ReadView{text, begin + handed + rest, size};
}

Result<void> saveTextThrough(const std::string& path, const std::string& contents,
                             const WriteStep& write) {
  if (containsNul(path)) return fail(std::string(kNulInPath));
  const std::string target = os::saveTarget(path);
  if (const auto meta = os::metadata(target); meta && meta->kind == os::FileKind::other) {
    return fail(std::string(kNotARegularFile));
  }

  // The new text goes to a file of its own and replaces the old one only when
  // all of it is on the disk: a full disk or a crash leaves the old file whole.
  auto created = os::File::createBeside(target);
  if (!created) return std::move(created).error();
  os::File& file = created->first;
  const std::string& temporary = created->second;
  const auto abandon = [&](Error error) -> Result<void> {
    file.close();  // Windows deletes no file that is still open
    os::removeQuietly(temporary);
    return error;
  };

  std::size_t written = 0;
  while (written < contents.size()) {
    const auto accepted = write(file, contents.data() + written, contents.size() - written);
    if (!accepted) return abandon(accepted.error());
    const std::size_t n = *accepted;
    if (n == 0) return abandon(fail("failed to write whole buffer"));
    written += n;
  }
  const Result<void> synced = file.syncAndClose();
  if (!synced) return abandon(synced.error());
  const Result<void> renamed = os::renameOver(temporary, target);
  if (!renamed) return abandon(renamed.error());
  return {};
}

Result<void> saveText(const std::string& path, const std::string& contents) {
  return saveTextThrough(path, contents, [](os::File& file, const char* bytes, std::size_t count) {
    return file.write(bytes, count);
  });
}

}  // namespace kezo::host
