/*
 * Gives the process its arguments as UTF-8, streams that leave bytes alone and a terminal test,
 * through Windows calls in one branch and POSIX calls in the other.
 */
#include "process_setup.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// shellapi.h needs the types of windows.h.
#include <shellapi.h>

#include <cstdio>
#else
#include <unistd.h>
#endif

namespace kezo::cli {

#ifdef _WIN32

namespace {

std::string toUtf8(const wchar_t* text) {
  // With length -1 the size counts the closing null: "ab" gives 3. A size of 1 is empty text and 0
  // a failed conversion, and both return an empty string.
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.resize(static_cast<size_t>(size - 1));
  return out;
}

// CommandLineToArgvW returns one block that LocalFree must release; the destructor does it on
// return and also when push_back throws.
struct LocalFreeOnExit {
  wchar_t** pointer;
  ~LocalFreeOnExit() { LocalFree(pointer); }
};

}  // namespace

std::vector<std::string> utf8Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (wide == nullptr) {
    // Without a wide command line the arguments stay in the bytes argv holds, not converted.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
  }
  LocalFreeOnExit release{wide};
  for (int i = 1; i < count; ++i) args.push_back(toUtf8(wide[i]));
  return args;
}

void useBinaryStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

bool isTerminal(Stream stream) {
  return _isatty(_fileno(stream == Stream::Out ? stdout : stderr)) != 0;
}

#else

std::vector<std::string> utf8Arguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

void useBinaryStreams() {}

bool isTerminal(Stream stream) {
  return ::isatty(stream == Stream::Out ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

#endif

}  // namespace kezo::cli
