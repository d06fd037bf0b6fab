/*
 * Writes a verified installer to a randomly named temporary file and provides the launcher that
 * starts it. writeTemporaryInstaller() copies in pieces and removes the partial file when copying
 * fails; the path it returns goes into the command given to the launcher from platformLauncher().
 * On Windows a successful start ends this process, and elsewhere start() just fails. The helpers
 * turn UTF-8 into the wide text Windows takes, and its error codes into messages.
 */
#include "kezo/update/hand_over.h"

#include <sodium.h>

#include <fstream>
#include <system_error>
#include <vector>

#include "private_files.h"

#ifdef _WIN32
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on
#endif

namespace kezo::update {

using host::fail;
using host::Result;

namespace {

#ifdef _WIN32
// The conversion runs twice, first without a buffer to learn the length, then to fill it. Lengths
// are explicit, so no terminator is counted: "é" is two bytes in and one wide character out. Empty
// text returns early because the API treats a length of zero as an error.
std::wstring toWide(const std::string& text) {
  if (text.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

std::string systemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
  // buffer, hence the cast; LocalFree() must release it. Inserts are ignored because there are no
  // arguments to fill them.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer != nullptr) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0,
                                         nullptr, nullptr);
    text.resize(static_cast<std::size_t>(size));
    WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), text.data(), size, nullptr,
                        nullptr);
    // System messages usually end in a line break, which does not belong inside a longer error
    // text.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
      text.pop_back();
  }
  if (buffer != nullptr) LocalFree(buffer);
  return text.empty() ? "unknown error" : text;
}

// ShellExecuteW's results at or below 32 are error codes of their own.
std::string shellExecuteFailure(INT_PTR result) {
  switch (result) {
    case 0:
      return "the system is out of memory or resources";
    case SE_ERR_FNF:
      return "the installer file was not found";
    case SE_ERR_PNF:
      return "the installer's folder was not found";
    case SE_ERR_ACCESSDENIED:
      return "access to the installer was denied";
    case SE_ERR_OOM:
      return "there was not enough memory to start the installer";
    case SE_ERR_SHARE:
      return "a sharing violation occurred";
    case SE_ERR_ASSOCINCOMPLETE:
    case SE_ERR_NOASSOC:
      return "no application is associated with the installer";
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY:
      return "the installer could not be started (DDE failure)";
    case SE_ERR_DLLNOTFOUND:
      return "a library needed to start the installer was not found";
    default:
      // Results without a case of their own are described by the thread's last error, not by the
      // result.
      return systemMessage(GetLastError());
  }
}

class ShellExecuteLauncher final : public InstallerLauncher {
 public:
  Result<void> start(const InstallerCommand& command) override {
    const std::wstring program = toWide(command.program);
    const std::wstring parameters = toWide(command.parameters);
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", program.c_str(), parameters.c_str(), nullptr, SW_SHOW));
    // ExitProcess() does not unwind the stack, so the callers' destructors do not run and the
    // waiting completion gets no answer.
    if (result > 32) ExitProcess(0);  // the installer replaces this program
    return fail("the installer could not be started: " + shellExecuteFailure(result));
  }
};
#else
// Its error makes handOver() remove the temporary copy again.
class NoInstallerLauncher final : public InstallerLauncher {
 public:
  Result<void> start(const InstallerCommand&) override {
    return fail(
        "installing updates is supported only on Windows: the update was downloaded and verified, "
        "but there is "
        "no installer to hand it to here");
  }
};
#endif

}  // namespace

std::unique_ptr<InstallerLauncher> platformLauncher() {
#ifdef _WIN32
  return std::make_unique<ShellExecuteLauncher>();
#else
  return std::make_unique<NoInstallerLauncher>();
#endif
}

Result<std::filesystem::path> writeTemporaryInstaller(const Installer& installer,
                                                      const std::filesystem::path& directory) {
  // sodium_init() gives 0 the first time and 1 when it has already run, so only a negative value
  // is a failure.
  if (sodium_init() < 0) return fail("the random number source could not start");
  const std::filesystem::path path =
      directory / ("kezo-rezov-update-" + randomName() + installerExtension(installer.kind));
  std::ifstream in(installer.file, std::ios::binary);
  if (!in) return fail("the verified installer could not be read: " + installer.file.string());
  // Created exclusively, so nothing planted under the same name is ever started.
  auto out = FileWriter::create(path, 0700);
  // abandon() is not used here: the name may belong to a file that existed before, which must not
  // be removed.
  if (!out) return fail("the installer could not be written to " + path.string());
  const auto abandon = [&](std::string text) -> Result<std::filesystem::path> {
    // Closed first, since Windows normally refuses to delete an open file. Errors of both steps
    // are dropped in favour of the one being reported.
    out->close().ok();
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return fail(std::move(text));
  };
  std::vector<char> buffer(64 * 1024);
  // A short last read ends the stream but its bytes still count: 100 KiB arrives as 65536 and then
  // 36864 bytes, both written. A file of exactly 64 KiB takes a second read, which gets 0 and
  // breaks.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    if (auto written = out->write(std::string_view(buffer.data(), got)); !written)
      return abandon(written.error().message);
  }
  // Reaching the end sets the fail bit too, so only the bad bit tells a read error.
  if (in.bad())
    return abandon("the verified installer could not be read: " + installer.file.string());
  // A write error may surface only at closing, so the path is returned only after this succeeds.
  if (auto closed = out->close(); !closed) return abandon(closed.error().message);
  return path;
}

}  // namespace kezo::update
