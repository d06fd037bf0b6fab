// kezo-meter.exe: on Windows the program serves its pages to the player's own browser. Started
// without arguments (a double click) it serves on the default port and opens the browser there.
// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <cstdio>
#include <string>
#include <vector>

#include "kezo/serve/server.h"
#include "kezo/shell/page_table.h"

namespace {

std::string toUtf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<std::size_t>(size - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

// The arguments as UTF-8: main's narrow argv is in the ANSI code page, which cannot hold every
// folder name.
std::vector<std::string> programArguments() {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; wide && i < count; ++i) args.push_back(toUtf8(wide[i]));
  if (wide) LocalFree(wide);
  return args;
}

}  // namespace

int main() {
  SetConsoleOutputCP(CP_UTF8);
  std::string error;
  const auto options = kezo::serve::parseServeArgs(programArguments(), error);
  if (!options) {
    std::fprintf(stderr, "kezo-meter: %s\n", error.c_str());
    return 2;
  }
  return kezo::serve::runServer(*options, kezo::shell::embeddedPages());
}
