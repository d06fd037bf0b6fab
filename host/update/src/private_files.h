#pragma once
// Files of a download in progress: a folder only this user may enter, and new files written in
// pieces, so that nothing of an update is held whole in memory or open to other users.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "kezo/host/result.h"

namespace kezo::update {

// Removed with everything in it when the last owner lets go.
class PrivateFolder {
 public:
  // A new folder with a name nobody else has inside parent, open to this user alone.
  static host::Result<std::shared_ptr<PrivateFolder>> create(const std::filesystem::path& parent);
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit PrivateFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// A file created new (never one that exists, nor through a link), written in pieces.
class FileWriter {
 public:
  // mode: the permission bits where the platform has them (0600: this user reads and writes).
  static host::Result<FileWriter> create(const std::filesystem::path& path, int mode = 0600);
  FileWriter(FileWriter&& other) noexcept;
  FileWriter& operator=(FileWriter&&) = delete;
  FileWriter(const FileWriter&) = delete;
  ~FileWriter();

  host::Result<void> write(std::string_view bytes);
  // Ends the file; its failure (a full disk found late) is the file's.
  host::Result<void> close();

 private:
  FileWriter(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::filesystem::path path_;
  int fd_ = -1;
};

// A name of 24 random hexadecimal digits.
std::string randomName();

}  // namespace kezo::update
