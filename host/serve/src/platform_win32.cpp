// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <bcrypt.h>
#include <shellapi.h>
// clang-format on

#include <string>

#include "kezo/serve/platform.h"

namespace kezo::serve {

// Gives two hex digits for each byte asked for, so 32 bytes make 64 characters. An empty result
// means the system generator failed; runServer then stops instead of serving without a secret.
std::string randomHex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  if (BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(raw.data()), static_cast<ULONG>(bytes),
                      BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
    return {};
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  // Unsigned, so that c >> 4 stays within 0 to 15: the byte 0xAB gives the indexes 10 and 11, thus
  // "ab".
  for (unsigned char c : raw) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

bool openInBrowser(const std::string& url) {
  const std::wstring wide(url.begin(), url.end());  // the address is plain ASCII
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW reports success as a value above 32; lower ones are error codes.
  return result > 32;
}

SocketError lastSocketError() {
  // Read first, since a later system call may overwrite the thread's last error.
  const int code = WSAGetLastError();
  wchar_t* buffer = nullptr;
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system store its own buffer's address in `buffer`,
  // hence the cast here and the LocalFree below.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0,
                                         nullptr, nullptr);
    text.resize(static_cast<std::size_t>(size));
    WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), text.data(), size, nullptr,
                        nullptr);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  }
  if (buffer) LocalFree(buffer);
  // An exclusive bind by another program answers "access denied" rather than "in use".
  return {code == WSAEADDRINUSE || code == WSAEACCES,
          text + " (os error " + std::to_string(code) + ")"};
}

}  // namespace kezo::serve
