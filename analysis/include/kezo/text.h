#pragma once
// Character classes of the combat log format over UTF-8 text. Structural characters are ASCII;
// white space also includes the Unicode spaces (no-break space, the U+2000 block, line and
// paragraph separators, ideographic space, byte-order mark, ...), recognised from their UTF-8
// bytes. Bytes that are not valid UTF-8 are ordinary characters.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace kezo {

inline bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
inline bool isLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
inline bool isWordChar(char c) {
  return isDigit(c) || isLetter(c) || c == '_';
}

// Whether all eight bytes of the word are ASCII digits: each byte's high half is 3, and stays 3
// when 6 is added (0x3a to 0x3f become 0x40 to 0x45). No addition carries into the next byte
// once every high half is 3, so the byte order does not matter.
inline bool eightDigits(uint64_t word) {
  constexpr uint64_t HIGH = 0xf0f0f0f0f0f0f0f0ULL;
  constexpr uint64_t THREES = 0x3030303030303030ULL;
  return (word & HIGH) == THREES && ((word + 0x0606060606060606ULL) & HIGH) == THREES;
}

// The high bit of each byte of the word that is not an ASCII digit, exactly: a byte is a digit
// when its high half is 3 and its low half stays below 16 when 6 is added. Neither test carries
// from one byte into the next.
inline uint64_t nonDigitBytes(uint64_t word) {
  constexpr uint64_t HIGH = 0xf0f0f0f0f0f0f0f0ULL;
  constexpr uint64_t LOW7 = 0x7f7f7f7f7f7f7f7fULL;
  const uint64_t off =
      ((word & HIGH) ^ 0x3030303030303030ULL) | (((word & ~HIGH) + 0x0606060606060606ULL) & HIGH);
  return (((off & LOW7) + LOW7) | off) & ~LOW7;
}

// The value of the first `count` (1 to 8) bytes of a little-endian word, all ASCII digits: the
// digits are moved to the top with zeros before them, then pairs, fours and eights of digits are
// combined. The bytes past them are shifted out, and so is any borrow their "- '0'" makes.
inline uint64_t leadingDigitsValue(uint64_t word, std::size_t count) {
  uint64_t v = (word - 0x3030303030303030ULL) << (8 * (8 - count));
  v = (v * 10 + (v >> 8)) & 0x00ff00ff00ff00ffULL;
  v = (v * 100 + (v >> 16)) & 0x0000ffff0000ffffULL;
  return (v * 10000 + (v >> 32)) & 0xffffffffULL;
}

// The end of the run of ASCII digits that starts at pos; ids and numbers in logs are long runs,
// so they are read eight bytes at a time, and where the run ends inside a word, the word tells
// where.
inline std::size_t digitRunEnd(std::string_view text, std::size_t pos) {
  const std::size_t n = text.size();
  for (uint64_t word; pos + 8 <= n; pos += 8) {
    std::memcpy(&word, text.data() + pos, 8);
    if constexpr (std::endian::native == std::endian::little) {
      if (uint64_t off = nonDigitBytes(word)) return pos + std::countr_zero(off) / 8;
    } else if (!eightDigits(word)) {
      break;
    }
  }
  while (pos < n && isDigit(text[pos])) ++pos;
  return pos;
}

// The start of the run of ASCII digits that ends just before end.
inline std::size_t digitRunStart(std::string_view text, std::size_t end) {
  for (uint64_t word; end >= 8; end -= 8) {
    std::memcpy(&word, text.data() + end - 8, 8);
    if constexpr (std::endian::native == std::endian::little) {
      if (uint64_t off = nonDigitBytes(word)) return end - std::countl_zero(off) / 8;
    } else if (!eightDigits(word)) {
      break;
    }
  }
  while (end > 0 && isDigit(text[end - 1])) --end;
  return end;
}

// The offset of the first c at or after from, or npos. WebAssembly's C library reads memchr a
// word at a time; there, the search runs 16 bytes at a time with SIMD128.
inline std::size_t findByte(std::string_view text, char c, std::size_t from) {
  const std::size_t n = text.size();
  if (from >= n) return std::string_view::npos;
  const char* s = text.data();
#if defined(__wasm_simd128__)
  const v128_t wanted = wasm_i8x16_splat(c);
  std::size_t i = from;
  for (; i + 16 <= n; i += 16) {
    const uint32_t hits = wasm_i8x16_bitmask(wasm_i8x16_eq(wasm_v128_load(s + i), wanted));
    if (hits != 0) return i + static_cast<std::size_t>(std::countr_zero(hits));
  }
  for (; i < n; ++i) {
    if (s[i] == c) return i;
  }
  return std::string_view::npos;
#else
  const void* hit = std::memchr(s + from, c, n - from);
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - s) : std::string_view::npos;
#endif
}

// Length of the non-ASCII white-space character at / ending at a position, or 0.
std::size_t unicodeSpaceAt(std::string_view text, std::size_t pos);
std::size_t unicodeSpaceBefore(std::string_view text, std::size_t end);

inline bool isAsciiSpace(unsigned char c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0d);
}

// Byte length of the white-space character that starts at pos, or 0.
inline std::size_t whiteSpaceAt(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  auto c = static_cast<unsigned char>(text[pos]);
  if (c < 0x80) return isAsciiSpace(c) ? 1 : 0;
  return unicodeSpaceAt(text, pos);
}

// Byte length of the white-space character that ends just before end, or 0.
inline std::size_t whiteSpaceBefore(std::string_view text, std::size_t end) {
  if (end == 0 || end > text.size()) return 0;
  auto c = static_cast<unsigned char>(text[end - 1]);
  if (c < 0x80) return isAsciiSpace(c) ? 1 : 0;
  return unicodeSpaceBefore(text, end);
}

// The position after the run of white space that starts at pos (pos itself when there is none).
inline std::size_t skipWhiteSpace(std::string_view text, std::size_t pos) {
  while (std::size_t n = whiteSpaceAt(text, pos)) pos += n;
  return pos;
}

inline std::string_view trimStart(std::string_view text) {
  return text.substr(skipWhiteSpace(text, 0));
}
inline std::string_view trimEnd(std::string_view text) {
  std::size_t end = text.size();
  while (std::size_t n = whiteSpaceBefore(text, end)) end -= n;
  return text.substr(0, end);
}
// A byte that is neither ASCII white space nor part of a non-ASCII character.
inline bool isPlainVisible(char c) {
  return c > ' ' && static_cast<unsigned char>(c) < 0x80;
}
// trim for text whose ends are more than plain spaces; out of line, so that trim's common case
// stays small enough to be inlined everywhere.
std::string_view trimBothEnds(std::string_view text);
inline std::string_view trim(std::string_view text) {
  // Most fields start and end in a plain character, or in a space or two (a name before its
  // "{id}") and then a plain character.
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  if (begin < end && isPlainVisible(text[begin]) && isPlainVisible(text[end - 1])) {
    return text.substr(begin, end - begin);
  }
  return trimBothEnds(text);
}
inline bool isBlank(std::string_view text) {
  return trimStart(text).empty();
}

// Whether the text holds a line break (line feed, carriage return, U+2028, U+2029).
bool hasLineBreak(std::string_view text);

// The position just after the last line break (line feed, carriage return, U+2028, U+2029),
// or 0 when there is none: the text from there on holds only "any characters".
std::size_t afterLastLineBreak(std::string_view text);

// Length of the longest decimal ("-"? digits ("." digits)?) at pos, 0 when there is none or
// when it is too large for a double: such a decimal is no number at that place.
std::size_t decimalLength(std::string_view text, std::size_t pos, bool allowSign = true);
// The value of text that decimalLength accepted whole, correctly rounded.
double decimalValue(std::string_view decimal);
// Whether the decimal's value lies beyond the largest double (it would read as infinite).
// The slow half of exceedsDouble, out of line: valuing a decimal of over 308 digits.
bool longDecimalExceedsDouble(std::string_view decimal);
inline bool exceedsDouble(std::string_view decimal) {
  // The largest double has 309 integer digits, so a shorter text always fits.
  return decimal.size() > 308 && longDecimalExceedsDouble(decimal);
}

// Up to 15 significant digits are an exact integer in a double, and a power of ten up to 1e15
// is exact too, so one division rounds correctly.
inline constexpr double EXACT_POWERS_OF_TEN[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

struct Decimal {
  std::size_t length = 0;  // 0 when there is no decimal
  double value = 0;
};
// decimalLength and decimalValue in one read: a decimal of up to 15 digits, as nearly all in a
// log are, is valued while its digits are found; a longer one goes the long way.
inline Decimal readDecimal(std::string_view text, std::size_t pos, bool allowSign = true) {
  const char* s = text.data();
  const std::size_t n = text.size();
  std::size_t i = pos;
  const bool negative = allowSign && i < n && s[i] == '-';
  if (negative) ++i;
  const std::size_t first = i;
  uint64_t v = 0;
  std::size_t digits = 0;
  if constexpr (std::endian::native == std::endian::little) {
    if (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, s + i, sizeof word);
      const uint64_t off = nonDigitBytes(word);
      digits = off == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(off)) / 8;
      if (digits > 0) v = leadingDigitsValue(word, digits);
      i += digits;
    }
  }
  for (; i < n && isDigit(s[i]) && digits < 16; ++i, ++digits) v = v * 10 + (s[i] - '0');
  if (i == first) return {};
  std::size_t fraction = 0;
  if (digits < 16 && i + 1 < n && s[i] == '.' && isDigit(s[i + 1])) {
    for (++i; i < n && isDigit(s[i]) && digits < 16; ++i, ++digits, ++fraction) {
      v = v * 10 + (s[i] - '0');
    }
  }
  if (digits > 15) {
    const std::size_t length = decimalLength(text, pos, allowSign);
    return {length, length == 0 ? 0 : decimalValue(text.substr(pos, length))};
  }
  double d = static_cast<double>(v);
  if (fraction > 0) d /= EXACT_POWERS_OF_TEN[fraction];
  return {i - pos, negative ? -d : d};
}

std::string toLowerAscii(std::string_view text);

}  // namespace kezo
