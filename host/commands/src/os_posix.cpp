// POSIX layer: file descriptors, opendir/readdir and stat.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "linux_log_dir.h"
#include "os_files.h"
#include "text_rules.h"

namespace kezo::host::os {

namespace {

// strerror_r comes in a GNU form (returns the text) and an XSI form (fills
// the buffer); these two overloads accept whichever the C library has.
[[maybe_unused]] const char* messageFrom(int result, const char* buffer) {
  return result == 0 ? buffer : "Unknown error";
}
[[maybe_unused]] const char* messageFrom(const char* result, const char*) {
  return result;
}

std::string osError(int code) {
  char buffer[256] = {};
  return withOsErrorCode(messageFrom(strerror_r(code, buffer, sizeof buffer), buffer), code);
}

std::string lastError() {
  return osError(errno);
}

int descriptor(std::intptr_t handle) {
  return static_cast<int>(handle);
}

Result<File> failed(int code) {
  return fail(osError(code));
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

int64_t millisSinceEpoch(const struct timespec& time) {
  if (time.tv_sec < 0) return 0;
  return static_cast<int64_t>(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

}  // namespace

// File ---------------------------------------------------------------------

namespace {

FileKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::regular;
  if (S_ISDIR(mode)) return FileKind::directory;
  return FileKind::other;
}

}  // namespace

Result<File> File::openRead(const std::string& path) {
  // POSIX files are shared by default: the game may keep writing, rename
  // or delete the log while it is read. O_NONBLOCK so that opening a FIFO
  // does not wait for a writer; what was opened is then looked at through
  // the descriptor itself, so no other file can take the name in between.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return failed(errno);
  File file(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return failed(errno);
  // open() accepts a folder, whose length is meaningless for reading.
  if (S_ISDIR(info.st_mode)) return failed(EISDIR);
  if (!S_ISREG(info.st_mode)) return fail(std::string(kNotARegularFile));
  // Reads of a regular file wait for the disk as usual.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return failed(errno);
  return file;
}

Result<std::pair<File, std::string>> File::createBeside(const std::string& target) {
  using Created = std::pair<File, std::string>;
  const auto slash = target.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  // A replaced file keeps its permissions; a new one gets the usual ones.
  struct stat info {};
  const bool replacing = ::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  // Renaming needs only the folder's permission: a file that could not be
  // written in place is not replaced either.
  if (replacing && ::access(target.c_str(), W_OK) != 0) return fail(lastError());
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0;; ++attempt) {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    std::string path = folder + ".kezo-save-" + std::to_string(::getpid()) + "-" +
                       std::to_string(counter++) + "-" + std::to_string(stamp % 1000000007) +
                       ".tmp";
    int fd;
    do {
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      if (errno == EEXIST && attempt < 100) continue;
      return fail(lastError());
    }
    File file(fd);
    if (replacing && ::fchmod(fd, info.st_mode & 07777) != 0) {
      const std::string error = lastError();
      file.close();
      ::unlink(path.c_str());
      return fail(error);
    }
    return Created(std::move(file), std::move(path));
  }
}

File::File(File&& other) noexcept : handle_(other.handle_) {
  other.handle_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

File::~File() {
  close();
}

void File::close() noexcept {
  if (handle_ >= 0) ::close(descriptor(handle_));
  handle_ = -1;
}

Result<uint64_t> File::length() const {
  struct stat info {};
  if (::fstat(descriptor(handle_), &info) != 0) return fail(lastError());
  return static_cast<uint64_t>(info.st_size);
}

Result<void> File::seek(uint64_t position) {
  if (position > static_cast<uint64_t>(LLONG_MAX)) return fail(osError(EINVAL));
  if (::lseek(descriptor(handle_), static_cast<off_t>(position), SEEK_SET) < 0) {
    return fail(lastError());
  }
  return {};
}

Result<std::size_t> File::read(char* buffer, std::size_t count) {
  for (;;) {
    const ssize_t n = ::read(descriptor(handle_), buffer, count);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return fail(lastError());
  }
}

Result<std::size_t> File::write(const char* buffer, std::size_t count) {
  for (;;) {
    const ssize_t n = ::write(descriptor(handle_), buffer, count);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return fail(lastError());
  }
}

Result<void> File::syncAndClose() {
  int result;
  do {
    result = ::fsync(descriptor(handle_));
  } while (result != 0 && errno == EINTR);
  if (result != 0) return fail(lastError());
  // close() may be the first to report a failed write (on NFS, for one).
  const int fd = descriptor(handle_);
  handle_ = -1;
  if (::close(fd) != 0 && errno != EINTR) return fail(lastError());
  return {};
}

Result<void> renameOver(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return fail(lastError());
  // The new name reaches the disk with its folder.
  const auto slash = to.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : to.substr(0, slash);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

void removeQuietly(const std::string& path) {
  ::unlink(path.c_str());
}

std::string saveTarget(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return path;  // a dangling link is replaced itself
  std::string target(resolved);
  std::free(resolved);
  return target;
}

// Folders ------------------------------------------------------------------

Result<DirListing> forEachDirEntry(const std::string& dir,
                                   const std::function<void(std::string_view name)>& visit) {
  std::unique_ptr<DIR, DirCloser> handle(::opendir(dir.c_str()));
  if (!handle) {
    if (errno == ENOENT || errno == ENOTDIR) return DirListing::notFound;
    return fail(lastError());
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(handle.get());
    if (!entry) break;  // the end, or an entry that failed: either ends the listing
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    visit(name);
  }
  return DirListing::listed;
}

std::optional<FileMeta> metadata(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileMeta{static_cast<uint64_t>(info.st_size), millisSinceEpoch(info.st_mtim),
                  kindOf(info.st_mode)};
}

std::string joinPath(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (path.empty() || path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

Result<std::string> defaultLogDir() {
  auto dir = linuxDefaultLogDir(linuxEnvironment());
  if (!dir) return fail("unknown path");
  return std::move(*dir);
}

}  // namespace kezo::host::os
