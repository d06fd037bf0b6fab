// Win32 layer: wide-character file and folder calls, FormatMessageW texts.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
// windows.h must come before the headers that build on it.
// clang-format off
#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <memory>

#include "os_files.h"
#include "text_rules.h"

namespace kezo::host::os {

namespace {

// FILETIME counts from 1601: 11,644,473,600 seconds lie between the two epochs, times 10,000,000
// ticks a second.
constexpr uint64_t kFileTimeEpoch = 116444736000000000ULL;  // 1601 to 1970 in 100 ns
// Windows refuses an open whose share mode leaves out access that another handle already has, so
// all three are granted wherever the game or a viewer may hold the file.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Converts in two passes, the first call measuring and the second filling. The byte count is
// passed explicitly, so no terminator is counted; malformed UTF-8 becomes U+FFFD because the flags
// are 0.
std::wstring toWide(const std::string& utf8) {
  // The API treats a zero length as an error, so empty text is answered here.
  if (utf8.empty()) return {};
  const int length =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        length);
  return wide;
}

// strict: an unpaired surrogate fails (nullopt); otherwise it becomes U+FFFD.
std::optional<std::string> toUtf8(const wchar_t* wide, std::size_t count, bool strict) {
  if (count == 0) return std::string();
  const DWORD flags = strict ? WC_ERR_INVALID_CHARS : 0;
  const int length = ::WideCharToMultiByte(CP_UTF8, flags, wide, static_cast<int>(count), nullptr,
                                           0, nullptr, nullptr);
  // In strict mode an unpaired surrogate ends up here, as a length of 0.
  if (length <= 0) return std::nullopt;
  std::string utf8(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, flags, wide, static_cast<int>(count), utf8.data(), length, nullptr,
                        nullptr);
  return utf8;
}

// The system allocates the message, so it must go back through LocalFree. Inserts are ignored
// because no arguments are supplied for placeholders such as %1.
std::string osError(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string message;
  if (length > 0 && buffer) {
    message = toUtf8(buffer, length, false).value_or(std::string());
  }
  if (buffer) ::LocalFree(buffer);
  if (message.empty()) message = "Unknown error " + std::to_string(code);
  return withOsErrorCode(std::move(message), static_cast<long long>(code));
}

// Call this straight after the failed call: a later API call, even a cleanup, may overwrite the
// thread's error code.
std::string lastError() {
  return osError(::GetLastError());
}

HANDLE nativeHandle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

std::intptr_t storedHandle(HANDLE handle) {
  return reinterpret_cast<std::intptr_t>(handle);
}

// CreateFileW reports failure with this value rather than null, so it also marks a File that owns
// nothing.
const std::intptr_t kNoHandle = storedHandle(INVALID_HANDLE_VALUE);

// A missing drive or network share counts as not found too, so forEachDirEntry reports notFound
// for it rather than an error.
bool isNotFound(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
         code == ERROR_INVALID_DRIVE || code == ERROR_BAD_NETPATH || code == ERROR_BAD_NET_NAME;
}

// Joins the two 32-bit halves and drops fractions of a millisecond: 15,009,999 ticks after the
// 1970 epoch give 1500.
int64_t millisSince1970(const FILETIME& time) {
  const uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  // The subtraction below is unsigned and would wrap to a huge value for an earlier time.
  if (ticks < kFileTimeEpoch) return 0;
  return static_cast<int64_t>((ticks - kFileTimeEpoch) / 10000);
}

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

// Search handles need FindClose; CloseHandle is not valid for them.
struct FindCloser {
  void operator()(HANDLE find) const { ::FindClose(find); }
};

struct HandleCloser {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};

struct CoTaskMemFreer {
  void operator()(wchar_t* text) const { ::CoTaskMemFree(text); }
};

// The largest piece handed to one ReadFile or WriteFile call, which count in DWORD.
constexpr std::size_t kMaxTransfer = 1u << 30;

}  // namespace

// File ---------------------------------------------------------------------

Result<File> File::openRead(const std::string& path) {
  // Shared for reading, writing and deletion: the game may hold the log
  // open for writing, and rename or delete it, while it is read.
  const HANDLE handle = ::CreateFileW(toWide(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A folder fails here as well, since CreateFileW opens one only with backup semantics.
  if (handle == INVALID_HANDLE_VALUE) return fail(lastError());
  // The File takes the handle before the type check, so the early return below closes it.
  File file(storedHandle(handle));
  // A pipe or a device (CON, COM1) would wait for data that may never come.
  if (::GetFileType(handle) != FILE_TYPE_DISK) return fail(std::string(kNotARegularFile));
  return file;
}

// The temporary file shares target's folder so that renameOver stays within one volume, where a
// move needs no copying.
Result<std::pair<File, std::string>> File::createBeside(const std::string& target) {
  using Created = std::pair<File, std::string>;
  // The colon counts as a separator for drive-relative paths: "C:a.txt" gives the folder "C:", and
  // the temporary file lands in that drive's current folder.
  const auto separator = target.find_last_of("\\/:");
  const std::string folder =
      separator == std::string::npos ? std::string() : target.substr(0, separator + 1);
  static std::atomic<unsigned> counter{0};
  // Only a name collision is retried, with a new counter value each time; after 100 retries the
  // next collision is returned as the error.
  for (int attempt = 0;; ++attempt) {
    const std::string path = folder + ".kezo-save-" + std::to_string(::GetCurrentProcessId()) +
                             "-" + std::to_string(counter++) + "-" +
                             std::to_string(::GetTickCount64() % 1000000007) + ".tmp";
    // CREATE_NEW fails rather than open an existing file. With share mode 0 nothing else can open,
    // move or delete the file until this handle closes, so close it before renameOver or
    // removeQuietly.
    const HANDLE handle = ::CreateFileW(toWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD code = ::GetLastError();
      if ((code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) && attempt < 100) continue;
      return fail(osError(code));
    }
    return Created(File(storedHandle(handle)), path);
  }
}

File::File(File&& other) noexcept : handle_(other.handle_) {
  other.handle_ = kNoHandle;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    other.handle_ = kNoHandle;
  }
  return *this;
}

File::~File() {
  close();
}

// May be called repeatedly, as when a failed save closes the file and the destructor follows: the
// cleared handle makes later calls do nothing.
void File::close() noexcept {
  if (handle_ != kNoHandle) ::CloseHandle(nativeHandle(handle_));
  handle_ = kNoHandle;
}

Result<uint64_t> File::length() const {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(nativeHandle(handle_), &info)) {
    return fail(lastError());
  }
  return (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

Result<void> File::seek(uint64_t position) {
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(position);
  if (!::SetFilePointerEx(nativeHandle(handle_), distance, nullptr, FILE_BEGIN)) {
    return fail(lastError());
  }
  return {};
}

// One call may return less than count, so callers loop. Without the cap, a count of 4 GiB would
// become 0 as a DWORD, and the empty read would look like the end of the file.
Result<std::size_t> File::read(char* buffer, std::size_t count) {
  DWORD got = 0;
  const auto piece = static_cast<DWORD>(std::min(count, kMaxTransfer));
  if (!::ReadFile(nativeHandle(handle_), buffer, piece, &got, nullptr)) {
    return fail(lastError());
  }
  return static_cast<std::size_t>(got);
}

Result<std::size_t> File::write(const char* buffer, std::size_t count) {
  DWORD accepted = 0;
  const auto piece = static_cast<DWORD>(std::min(count, kMaxTransfer));
  if (!::WriteFile(nativeHandle(handle_), buffer, piece, &accepted, nullptr)) {
    return fail(lastError());
  }
  return static_cast<std::size_t>(accepted);
}

Result<void> File::syncAndClose() {
  // On a failed flush the File still owns the handle, and close() or the destructor releases it.
  if (!::FlushFileBuffers(nativeHandle(handle_))) return fail(lastError());
  const HANDLE handle = nativeHandle(handle_);
  // Ownership is given up before the close, so a failing CloseHandle is not followed by a second
  // one on the same handle.
  handle_ = kNoHandle;
  if (!::CloseHandle(handle)) return fail(lastError());
  return {};
}

namespace {

// Copies from's bytes over to's, in place. Only for a target that another
// program holds open: that is no longer all or nothing, but the file stays
// where the other program looks.
Result<void> copyInPlace(const std::string& from, const std::string& to) {
  auto in = File::openRead(from);
  if (!in) return std::move(in).error();
  const HANDLE target = ::CreateFileW(toWide(to).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (target == INVALID_HANDLE_VALUE) return fail(lastError());
  const std::unique_ptr<void, HandleCloser> out(target);
  std::string buffer(64 * 1024, '\0');
  for (;;) {
    const auto got = in->read(buffer.data(), buffer.size());
    if (!got) return got.error();
    if (*got == 0) break;
    DWORD written = 0;
    if (!::WriteFile(target, buffer.data(), static_cast<DWORD>(*got), &written, nullptr)) {
      return fail(lastError());
    }
    if (written != *got) return fail("failed to write whole buffer");
  }
  // The old file was not truncated on opening, so a longer one still has its tail. With 100,000
  // old bytes and 70,000 new ones, the position is 70,000 and the last 30,000 are cut off here.
  if (!::SetEndOfFile(target) || !::FlushFileBuffers(target)) {
    return fail(lastError());
  }
  // On success from is gone, just as after a rename; on an earlier failure it remains for the
  // caller to remove.
  in->close();
  removeQuietly(from);
  return {};
}

}  // namespace

// Without permission to copy, MoveFileExW fails across volumes; write-through makes it return only
// once the move is on the disk.
Result<void> renameOver(const std::string& from, const std::string& to) {
  if (::MoveFileExW(toWide(from).c_str(), toWide(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return {};
  }
  const DWORD code = ::GetLastError();
  // A target that a reader holds open cannot be renamed over on every
  // Windows; it is then written in place, as it always was before.
  if (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION) {
    // A folder as the target can also give access denied, so only a regular file is written in
    // place. Otherwise the code saved above is reported, not one set by this lookup.
    const auto meta = metadata(to);
    if (meta && meta->kind == FileKind::regular) return copyInPlace(from, to);
  }
  return fail(osError(code));
}

void removeQuietly(const std::string& path) {
  ::DeleteFileW(toWide(path).c_str());
}

std::string saveTarget(const std::string& path) {
  return path;
}

// Folders ------------------------------------------------------------------

Result<DirListing> forEachDirEntry(const std::string& dir,
                                   const std::function<void(std::string_view name)>& visit) {
  // The search takes a pattern, not a folder: "D:\logs" becomes "D:\logs\*".
  std::wstring pattern = toWide(dir);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';

  WIN32_FIND_DATAW data{};
  const HANDLE first = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                          FindExSearchNameMatch, nullptr, 0);
  if (first == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    if (isNotFound(code)) return DirListing::notFound;
    return fail(osError(code));
  }
  std::unique_ptr<void, FindCloser> find(first);
  // FindFirstFileExW has already filled data with the first entry, so it is visited before the
  // next is fetched.
  do {
    const std::wstring_view wide(data.cFileName);
    if (wide == L"." || wide == L"..") continue;
    // A name that is not valid Unicode (an unpaired surrogate) is skipped.
    if (const auto name = toUtf8(wide.data(), wide.size(), true)) visit(*name);
  } while (::FindNextFileW(first, &data));
  return DirListing::listed;
}

// Asking for no access rights is enough to query attributes, so a file that others hold without
// sharing can still be described.
std::optional<FileMeta> metadata(const std::string& path) {
  // Opening the path follows links; backup semantics admit folders.
  const HANDLE handle = ::CreateFileW(toWide(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = ::GetFileInformationByHandle(handle, &info) != 0;
  const DWORD type = ::GetFileType(handle);
  ::CloseHandle(handle);
  if (!ok) return std::nullopt;
  // The attribute is tested first because a folder's handle is of the disk type too.
  const FileKind kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::directory
                        : type == FILE_TYPE_DISK                           ? FileKind::regular
                                                                           : FileKind::other;
  return FileMeta{(static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
                  millisSince1970(info.ftLastWriteTime), kind};
}

// Either slash at the end of dir is kept as it is: "C:/logs/" and "a.txt" give "C:/logs/a.txt".
std::string joinPath(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (path.empty() || !isSeparator(path.back())) path.push_back('\\');
  path.append(name);
  return path;
}

Result<std::string> defaultLogDir() {
  wchar_t* raw = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &raw);
  std::unique_ptr<wchar_t, CoTaskMemFreer> documents(raw);  // freed even on failure
  if (FAILED(result) || !raw) return fail("unknown path");
  std::string path = toUtf8(raw, std::wcslen(raw), false).value_or(std::string());
  path = joinPath(joinPath(path, "Star Wars - The Old Republic"), "CombatLogs");
  return path;
}

}  // namespace kezo::host::os
