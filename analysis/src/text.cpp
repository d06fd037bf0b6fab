#include "kezo/text.h"

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace kezo {

namespace {

// Non-ASCII white space as UTF-8: U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000, U+FEFF. Returns the length of the one at s (n bytes available), or 0.
std::size_t unicodeSpace(const unsigned char* s, std::size_t n) {
  switch (s[0]) {
    case 0xc2:
      return n >= 2 && s[1] == 0xa0 ? 2 : 0;
    case 0xe1:
      return n >= 3 && s[1] == 0x9a && s[2] == 0x80 ? 3 : 0;
    case 0xe2:
      if (n < 3) return 0;
      if (s[1] == 0x80) {
        unsigned char c = s[2];
        return (c >= 0x80 && c <= 0x8a) || c == 0xa8 || c == 0xa9 || c == 0xaf ? 3 : 0;
      }
      return s[1] == 0x81 && s[2] == 0x9f ? 3 : 0;
    case 0xe3:
      return n >= 3 && s[1] == 0x80 && s[2] == 0x80 ? 3 : 0;
    case 0xef:
      return n >= 3 && s[1] == 0xbb && s[2] == 0xbf ? 3 : 0;
    default:
      return 0;
  }
}

const unsigned char* bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

std::size_t unicodeSpaceAt(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  return unicodeSpace(bytes(text) + pos, text.size() - pos);
}

std::size_t unicodeSpaceBefore(std::string_view text, std::size_t end) {
  if (end > text.size()) return 0;
  const unsigned char* s = bytes(text);
  if (end >= 2 && unicodeSpace(s + end - 2, 2) == 2) return 2;
  if (end >= 3 && unicodeSpace(s + end - 3, 3) == 3) return 3;
  return 0;
}

std::string_view trimBothEnds(std::string_view text) {
  return trimEnd(trimStart(text));
}

bool hasLineBreak(std::string_view text) {
  const char* s = text.data();
  std::size_t n = text.size();
  if (std::memchr(s, '\n', n) || std::memchr(s, '\r', n)) return true;
  // U+2028 and U+2029 are 0xe2 0x80 0xa8 / 0xa9.
  for (const void* hit = std::memchr(s, 0xe2, n); hit;) {
    std::size_t i = static_cast<std::size_t>(static_cast<const char*>(hit) - s);
    if (i + 2 < n && s[i + 1] == '\x80' && (s[i + 2] == '\xa8' || s[i + 2] == '\xa9')) return true;
    hit = std::memchr(s + i + 1, 0xe2, n - i - 1);
  }
  return false;
}

std::size_t afterLastLineBreak(std::string_view text) {
  const unsigned char* s = bytes(text);
  for (std::size_t i = text.size(); i > 0; --i) {
    unsigned char c = s[i - 1];
    if (c == '\n' || c == '\r') return i;
    // U+2028 and U+2029 end in 0xa8 / 0xa9 after 0xe2 0x80.
    if ((c == 0xa8 || c == 0xa9) && i >= 3 && s[i - 3] == 0xe2 && s[i - 2] == 0x80) return i;
  }
  return 0;
}

std::size_t decimalLength(std::string_view text, std::size_t pos, bool allowSign) {
  std::size_t i = pos;
  std::size_t n = text.size();
  if (allowSign && i < n && text[i] == '-') ++i;
  std::size_t digits = i;
  i = digitRunEnd(text, i);
  if (i == digits) return 0;
  if (i + 1 < n && text[i] == '.' && isDigit(text[i + 1])) i = digitRunEnd(text, i + 2);
  if (exceedsDouble(text.substr(pos, i - pos))) return 0;
  return i - pos;
}

bool longDecimalExceedsDouble(std::string_view decimal) {
  return std::isinf(decimalValue(decimal));
}

namespace {

// Any decimal, through strtod, which reads the locale's decimal point: that goes in place of ".".
[[gnu::noinline]] double decimalValueByStrtod(std::string_view decimal) {
  char point = '.';
  if (const std::lconv* lc = std::localeconv(); lc && lc->decimal_point && lc->decimal_point[0]) {
    point = lc->decimal_point[0];
  }
  char small[64];
  std::string large;
  char* buf = small;
  if (decimal.size() >= sizeof small) {
    large.resize(decimal.size() + 1);
    buf = large.data();
  }
  std::memcpy(buf, decimal.data(), decimal.size());
  buf[decimal.size()] = '\0';
  if (char* dot = static_cast<char*>(std::memchr(buf, '.', decimal.size()))) *dot = point;
  return std::strtod(buf, nullptr);
}

}  // namespace

double decimalValue(std::string_view decimal) {
  const char* p = decimal.data();
  const char* const end = p + decimal.size();
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  // Up to 15 significant digits are an exact integer in a double, and a power of ten up to 1e22
  // is exact too, so one division rounds correctly: the common case in logs, without a locale.
  if (end - p <= 16) {
    uint64_t v = 0;
    const char* q = p;
    for (; q < end && *q != '.'; ++q) v = v * 10 + static_cast<uint64_t>(*q - '0');
    std::ptrdiff_t fraction = 0;
    std::ptrdiff_t count = q - p;
    if (q < end) {
      fraction = end - ++q;
      count += fraction;
      for (; q < end; ++q) v = v * 10 + static_cast<uint64_t>(*q - '0');
    }
    if (count <= 15) {
      double d = static_cast<double>(v);
      if (fraction > 0) d /= EXACT_POWERS_OF_TEN[fraction];
      return negative ? -d : d;
    }
  }
  return decimalValueByStrtod(decimal);
}

std::string toLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace kezo
