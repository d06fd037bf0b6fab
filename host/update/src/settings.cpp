/*
 * Supplies the update settings fixed at build time, describes the running program and checks
 * endpoint lists. Version, host, public key and bundle type come from build macros, while system
 * and processor names follow the compiler's target. The arguments are read back from the operating
 * system, so nothing has to be passed down from main.
 */
#include "kezo/update/settings.h"

#include <fstream>
#include <iterator>

#ifdef _WIN32
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on
#endif

namespace kezo::update {

using host::fail;
using host::Result;

UpdateSettings defaultUpdateSettings() {
  UpdateSettings settings;
  // Adjacent literals are joined by the compiler, so KEZO_UPDATE_HOST must be a string literal.
  settings.endpoints = {"https://" KEZO_UPDATE_HOST "/updates/latest.json"};
  settings.pubkey = KEZO_UPDATE_PUBKEY;
  settings.installMode = InstallMode::Passive;
  return settings;
}

namespace {

const char* buildTarget() {
#if defined(_WIN32)
  return "windows";
#elif defined(__APPLE__)
  return "darwin";
#else
  return "linux";
#endif
}

const char* buildArch() {
#if defined(__x86_64__) || defined(_M_X64)
  return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
  return "i686";
#elif defined(__arm__)
  return "armv7";
#else
  return "unknown";
#endif
}

#ifdef _WIN32
std::string toUtf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // The size counts the closing null, so 1 means empty text and 0 means the conversion failed;
  // both give an empty string.
  if (size <= 1) return {};
  std::string out(static_cast<std::size_t>(size - 1), '\0');
  // The size passed is one more than the string's length; the extra null lands on the string's own
  // terminator.
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}
#endif

// Leaves out the program name. If the system does not give the command line, the list is empty and
// no error is raised.
std::vector<std::string> commandLineArguments() {
  std::vector<std::string> args;
#ifdef _WIN32
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(toUtf8(argv[i]));
  // The argument array is a single block that the caller must release with LocalFree.
  LocalFree(argv);
#else
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::size_t start = 0;
  bool first = true;
  while (start < all.size()) {
    // Arguments end in a null byte, so "prog\0--demo\0a b\0" gives "--demo" and "a b"; an empty
    // argument is kept as an empty string.
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    if (!first) args.push_back(all.substr(start, end - start));
    first = false;
    start = end + 1;
  }
#endif
  return args;
}

}  // namespace

RunningProgram runningProgram() {
  RunningProgram program;
  program.version = KEZO_UPDATE_CURRENT_VERSION;
  program.target = buildTarget();
  program.arch = buildArch();
  program.bundleType = KEZO_BUNDLE_TYPE;
  if (program.bundleType.empty()) program.bundleType = "unknown";
  program.args = commandLineArguments();
  return program;
}

bool isHttpsUrl(const std::string& url) {
  constexpr std::string_view scheme = "https://";
  if (url.size() <= scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != scheme[i]) return false;
  }
  return true;
}

// One address that is not HTTPS rejects the whole list, and the message names the first such
// address.
Result<void> validateSettings(const UpdateSettings& settings) {
  if (settings.endpoints.empty()) return fail("no update endpoint is configured");
  for (const std::string& endpoint : settings.endpoints) {
    if (!isHttpsUrl(endpoint)) return fail("update endpoint is not HTTPS: " + endpoint);
  }
  return {};
}

}  // namespace kezo::update
