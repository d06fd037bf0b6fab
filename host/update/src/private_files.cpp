/*
 * Creates a randomly named folder and writes new files piece by piece, with POSIX and Windows
 * calls behind the same methods. PrivateFolder::create starts libsodium, makes the folder and
 * hands out shared ownership; the last owner's release deletes the tree. A FileWriter owns one
 * descriptor from create until close or destruction, and failures come back as Result messages
 * carrying the system's error text.
 */
#include "private_files.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#ifdef _WIN32
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kezo::update {

using host::fail;
using host::Result;

namespace {

// Reads errno, so it has to follow the failed call before another call can overwrite it.
std::string errnoText() {
  return std::error_code(errno, std::generic_category()).message();
}

// Exclusive creation makes an existing path an error instead of truncating it. On POSIX the
// descriptor is also not inherited by programs started later.
int openNew(const std::filesystem::path& path, int mode) {
#ifdef _WIN32
  (void)mode;
  // Binary mode keeps Windows from turning each newline byte into two bytes.
  return _wopen(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  int fd;
  do {
    fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW,
                static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  return fd;
#endif
}

void closeFd(int fd) {
#ifdef _WIN32
  _close(fd);
#else
  ::close(fd);
#endif
}

}  // namespace

// Each byte gives its high four bits, then its low four: 0xA7 becomes "a7", so 12 bytes give 24
// digits.
std::string randomName() {
  std::array<unsigned char, 12> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

Result<std::shared_ptr<PrivateFolder>> PrivateFolder::create(const std::filesystem::path& parent) {
  // A repeated call returns 1, which is success; only a negative value is failure.
  if (sodium_init() < 0) return fail("the random number source could not start");
  const std::filesystem::path path = parent / ("kezo-rezov-download-" + randomName());
#ifdef _WIN32
  // The user's own temporary folder already keeps other users out.
  const int made = _wmkdir(path.c_str());
#else
  const int made = ::mkdir(path.c_str(), 0700);
#endif
  if (made != 0) {
    return fail("no private folder for the update could be made in " + parent.string() + ": " +
                errnoText());
  }
  // The constructor is private, so make_shared could not call it.
  return std::shared_ptr<PrivateFolder>(new PrivateFolder(path));
}

PrivateFolder::~PrivateFolder() {
  std::error_code ignored;
  // The error_code overload reports file system errors without throwing from a destructor.
  std::filesystem::remove_all(path_, ignored);
}

Result<FileWriter> FileWriter::create(const std::filesystem::path& path, int mode) {
  const int fd = openNew(path, mode);
  if (fd < 0)
    return fail("the update could not be written to " + path.string() + ": " + errnoText());
  return FileWriter(path, fd);
}

FileWriter::FileWriter(FileWriter&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_) {
  // Without this both objects would close the same descriptor.
  other.fd_ = -1;
}

FileWriter::~FileWriter() {
  if (fd_ >= 0) closeFd(fd_);
}

Result<void> FileWriter::write(std::string_view bytes) {
  while (!bytes.empty()) {
#ifdef _WIN32
    // _write returns an int, so a piece is capped at 2^30 bytes to keep its count representable.
    const int piece = static_cast<int>(std::min<std::size_t>(bytes.size(), 1u << 30));
    const int written = _write(fd_, bytes.data(), static_cast<unsigned>(piece));
#else
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
#endif
    // A count of zero sets no errno and would repeat forever, so it ends the write as a failure.
    if (written <= 0) {
      return fail("the update could not be written to " + path_.string() + ": " +
                  (written < 0 ? errnoText() : std::string("the disk took nothing")));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

Result<void> FileWriter::close() {
  const int fd = fd_;
  // Cleared before closing, so the destructor does not close the number again even when closing
  // fails.
  fd_ = -1;
#ifdef _WIN32
  const int closed = _close(fd);
#else
  const int closed = ::close(fd);
#endif
  if (closed != 0) {
    return fail("the update could not be written to " + path_.string() + ": " + errnoText());
  }
  return {};
}

}  // namespace kezo::update
