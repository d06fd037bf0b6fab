#include <cstring>

#include "kezo/host/log_files.h"
#include "text_rules.h"

namespace kezo::host {

namespace {

// Length of the well-formed sequence at the start of bytes, 0 if there is none.
std::size_t sequenceLength(const unsigned char* p, const unsigned char* end) {
  const unsigned char lead = *p;
  if (lead < 0x80) return 1;
  std::size_t more;
  unsigned char low = 0x80;   // bounds of the second byte, which exclude
  unsigned char high = 0xBF;  // overlong forms, surrogates and > U+10FFFF
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(end - p) <= more) return 0;
  if (p[1] < low || p[1] > high) return 0;
  for (std::size_t i = 2; i <= more; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
  }
  return more + 1;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p != end) {
    // Logs are mostly ASCII: skip it eight bytes at a time.
    while (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, sizeof word);
      if (word & 0x8080808080808080ULL) break;
      p += 8;
    }
    if (p == end) break;
    const std::size_t n = sequenceLength(p, end);
    if (n == 0) return false;
    p += n;
  }
  return true;
}

std::string utf8Lossy(std::string_view bytes) {
  if (isValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p != end) {
    const std::size_t n = sequenceLength(p, end);
    if (n == 0) {
      out.append("\xEF\xBF\xBD");
      ++p;
    } else {
      out.append(reinterpret_cast<const char*>(p), n);
      p += n;
    }
  }
  return out;
}

void latin1ToUtf8InPlace(std::string& bytes) {
  std::size_t high = 0;
  for (const char c : bytes) high += static_cast<unsigned char>(c) >> 7;
  if (high == 0) return;
  const std::size_t size = bytes.size();
  bytes.resize(size + high);
  // Back to front, so that no byte is overwritten before it is read.
  char* data = bytes.data();
  std::size_t to = size + high;
  for (std::size_t from = size; from-- > 0;) {
    const auto b = static_cast<unsigned char>(data[from]);
    if (b < 0x80) {
      data[--to] = static_cast<char>(b);
    } else {
      data[--to] = static_cast<char>(0x80 | (b & 0x3F));
      data[--to] = static_cast<char>(0xC0 | (b >> 6));
    }
  }
}

std::string latin1ToUtf8(std::string_view bytes) {
  std::string text(bytes);
  latin1ToUtf8InPlace(text);
  return text;
}

std::string decodeLogText(std::string_view bytes) {
  if (isValidUtf8(bytes)) return std::string(bytes);
  return latin1ToUtf8(bytes);
}

bool isCombatLogName(std::string_view name) {
  const auto dot = name.rfind('.');
  // A name whose only dot is its first character has no extension.
  if (dot == std::string_view::npos || dot == 0) return false;
  if (!equalsIgnoringAsciiCase(name.substr(dot + 1), "txt")) return false;
  if (!isValidUtf8(name)) return false;
  return startsWithIgnoringAsciiCase(name, "combat_");
}

}  // namespace kezo::host
