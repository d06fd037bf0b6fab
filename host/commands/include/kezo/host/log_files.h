// The host's file commands as plain C++: the default combat-log folder, the
// logs of a folder, reading a log in line-aligned chunks, writing a text file.
// Each call opens what it needs and closes it before returning; nothing is
// kept between calls. Paths are UTF-8 on every platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kezo/host/result.h"

namespace kezo::host {

// The most bytes one readFrom call reads.
inline constexpr uint64_t MAX_READ_BYTES = 4194304;

struct LogFileInfo {
  std::string path;      // dir joined with name
  std::string name;      // file name as the file system stores it
  uint64_t size = 0;     // length in bytes when listed
  int64_t modified = 0;  // last write, ms since 1970-01-01 UTC; 0 for earlier
};

struct ReadChunk {
  std::string text;     // UTF-8, decoded by decodeLogText
  uint64_t offset = 0;  // just past the bytes that text covers
  uint64_t size = 0;    // file length when the call opened it
};

// Memory that one reader keeps from one readInto to the next, so that reading a long log reuses
// one piece of memory and never clears it before the file's bytes overwrite it.
struct ReadBuffer {
  std::unique_ptr<char[]> bytes;
  std::size_t capacity = 0;
  std::string decoded;  // the chunk re-encoded, when it is not UTF-8
};

// What readInto read: text lies in the ReadBuffer and stays valid until its next use.
struct ReadView {
  std::string_view text;  // UTF-8, decoded by decodeLogText
  uint64_t offset = 0;    // just past the bytes that text covers
  uint64_t size = 0;      // file length when the call opened it
};

// Every path given or found that holds a NUL character fails: no file name
// can hold one, and the system would cut the path there.
Result<std::string> defaultLogDir();
// Regular files only: a folder, FIFO or device with a log's name is left out.
Result<std::vector<LogFileInfo>> listLogs(const std::string& dir);
// Never waits: anything but a regular file fails at once.
Result<ReadChunk> readFrom(const std::string& path, uint64_t offset);
// readFrom into the caller's buffer.
Result<ReadView> readInto(const std::string& path, uint64_t offset, ReadBuffer& buffer);

// Whole lines of a chunk, handed over while the chunk is still being read; the view lies in the
// reader's buffer and holds only during the call.
using EarlyLines = std::function<void(std::string_view lines)>;

// readInto for a reader that parses what it reads: the chunk is read in blocks, and while every
// byte of it so far is ASCII (such lines are the same text whichever way the chunk decodes), the
// whole lines of each block go to `early` at once, still in the processor's cache. The text
// returned is the rest of the chunk, decoded as readInto would; the parts and the text together
// are readInto's text. A file read again from the start (offset past its end) hands over
// nothing early. After a failure, what went to `early` was part of an unfinished chunk.
Result<ReadView> readInParts(const std::string& path, uint64_t offset, ReadBuffer& buffer,
                             const EarlyLines& early);
// Writes a new file beside path and renames it over path once it is synced to
// the disk: on failure the old file is as it was and the new one is removed.
// A FIFO or device at path is refused.
Result<void> saveText(const std::string& path, const std::string& contents);

// Valid UTF-8 as a whole stays as it is; anything else becomes one character
// per byte (ISO 8859-1), re-encoded as UTF-8.
std::string decodeLogText(std::string_view bytes);
// The same without a copy of text that is already UTF-8: `bytes` itself, or the decoded text
// in `scratch`.
std::string_view decodeLogTextInto(std::string_view bytes, std::string& scratch);

// A combat log's name: extension "txt" and prefix "combat_", ASCII case ignored.
bool isCombatLogName(std::string_view name);

}  // namespace kezo::host
