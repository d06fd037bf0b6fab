// Byte-level text rules shared by the commands and both platform layers.
#pragma once

#include <string>
#include <string_view>

#include "kezo/utf8.h"

namespace kezo::host {

// Invalid sequences replaced by U+FFFD, byte by byte.
std::string utf8Lossy(std::string_view bytes);

// Every byte as the character with the same number, encoded as UTF-8.
std::string latin1ToUtf8(std::string_view bytes);
void latin1ToUtf8InPlace(std::string& bytes);

inline char asciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// lower must already be lower case.
inline bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view lower) {
  if (text.size() < lower.size()) return false;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    if (asciiLower(text[i]) != lower[i]) return false;
  }
  return true;
}

inline bool equalsIgnoringAsciiCase(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() && startsWithIgnoringAsciiCase(text, lower);
}

// No file name holds a NUL: the operating system would read the path only up
// to it and reach some other file.
inline bool containsNul(std::string_view path) {
  return path.find('\0') != std::string_view::npos;
}

inline constexpr std::string_view kNulInPath = "the path contains a NUL character";

// A FIFO, device or socket named like a log is never opened as one: reading it
// could wait forever for a writer.
inline constexpr std::string_view kNotARegularFile =
    "not a regular file (a pipe, device or socket), which is never read or replaced";

// The tail of a failure text for an operating-system error code.
inline std::string withOsErrorCode(std::string message, long long code) {
  while (!message.empty() && (message.back() == ' ' || message.back() == '\t' ||
                              message.back() == '\r' || message.back() == '\n')) {
    message.pop_back();
  }
  return message + " (os error " + std::to_string(code) + ")";
}

}  // namespace kezo::host
