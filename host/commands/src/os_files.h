// The few operating-system operations the file commands are built from. One
// implementation per platform (os_posix.cpp, os_win32.cpp); the commands'
// rules (chunking, name filter, order) live above this line and are shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kezo/host/log_files.h"

namespace kezo::host::os {

// An open file; closed when the object goes away, on every path.
class File {
 public:
  // An existing regular file for reading, shared for reading, writing and
  // deletion. Anything else fails without waiting: a folder with the OS error,
  // a pipe or device with kNotARegularFile.
  static Result<File> openRead(const std::string& path);
  // A new, empty file for writing, with a name nobody else has, in the folder
  // of target; it takes the permissions target has, where the platform keeps
  // them. Gives the file and its path. A missing or read-only folder is the
  // OS error.
  static Result<std::pair<File, std::string>> createBeside(const std::string& target);

  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  Result<uint64_t> length() const;
  Result<void> seek(uint64_t position);
  // Bytes read, 0 at the end of the file.
  Result<std::size_t> read(char* buffer, std::size_t count);
  // Bytes accepted, possibly fewer than count.
  Result<std::size_t> write(const char* buffer, std::size_t count);
  // Flushes what was written to the disk and closes the file, reporting a
  // failure of either.
  Result<void> syncAndClose();
  // Closes now rather than when the object goes; nothing is reported.
  void close() noexcept;

 private:
  explicit File(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;
};

enum class FileKind { regular, directory, other };

struct FileMeta {
  uint64_t size = 0;
  int64_t modified = 0;  // ms since 1970 UTC, 0 for earlier times
  FileKind kind = FileKind::regular;
};

// Puts from in the place of to in one step: a reader sees the old file or
// the new one, never a mixture.
Result<void> renameOver(const std::string& from, const std::string& to);

// Removes a file, ignoring failures.
void removeQuietly(const std::string& path);

// The file a save to path replaces: where a symbolic link points, so that
// saving through a link keeps the link; else path itself.
std::string saveTarget(const std::string& path);

enum class DirListing { listed, notFound };

// Calls visit with the name of each entry ("." and ".." left out) whose name
// the platform can give as UTF-8; the rest are skipped. A folder (or a part
// of its path) that does not exist is notFound; other failures are the OS
// error text.
Result<DirListing> forEachDirEntry(const std::string& dir,
                                   const std::function<void(std::string_view name)>& visit);

// Metadata by path, following links; nullopt when it cannot be read.
std::optional<FileMeta> metadata(const std::string& path);

// dir and name with the platform's separator, unless dir already ends with one.
std::string joinPath(const std::string& dir, std::string_view name);

// The default combat-log folder; its existence is not required.
Result<std::string> defaultLogDir();

}  // namespace kezo::host::os
