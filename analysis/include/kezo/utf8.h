// UTF-8, the encoding of all text in the core and the host: the one rule of which bytes are
// well-formed (shortest form, no surrogates, nothing past U+10FFFF), the decoding and encoding
// of single code points, and how a log's bytes become text. Header-only, so that the host's file
// commands share it without linking the core.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kezo {

// Decodes the sequence at text[i] into cp; returns its length, or 0 when the bytes there are not
// a well-formed sequence.
inline std::size_t decodeUtf8(std::string_view text, std::size_t i, char32_t& cp) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char b0 = byte(i);
  std::size_t length = 0;
  char32_t min = 0;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    length = 2, cp = b0 & 0x1Fu, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, cp = b0 & 0x0Fu, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, cp = b0 & 0x07u, min = 0x10000;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3Fu);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

// Length of the well-formed sequence at text[i], 0 when there is none.
inline std::size_t utf8SequenceLength(std::string_view text, std::size_t i) {
  char32_t ignored = 0;
  return decodeUtf8(text, i, ignored);
}

// Where the run of ASCII that starts at text[i] ends. Logs are mostly ASCII: it is skipped 32
// bytes at a time (which compilers turn into vector code), then eight, then byte by byte.
inline std::size_t endOfAscii(std::string_view text, std::size_t i) {
  constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;
  while (text.size() - i >= 32) {
    std::uint64_t words[4];
    std::memcpy(words, text.data() + i, sizeof words);
    if ((words[0] | words[1] | words[2] | words[3]) & HIGH_BITS) break;
    i += 32;
  }
  while (text.size() - i >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, sizeof word);
    if (word & HIGH_BITS) break;
    i += 8;
  }
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i;
}

inline bool isValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    i = endOfAscii(text, i);
    if (i == text.size()) break;
    const std::size_t n = utf8SequenceLength(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

inline void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Every byte as the character with the same number (ISO 8859-1), encoded as UTF-8, in place.
inline void latin1ToUtf8InPlace(std::string& bytes) {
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

// The text of a piece of a log: valid UTF-8 as a whole stays as it is, a byte order mark
// included; anything else is one character per byte (ISO 8859-1), as the game's older logs are.
// Returns bytes itself when they are valid, else their text decoded into scratch.
inline std::string_view decodeLogTextInto(std::string_view bytes, std::string& scratch) {
  if (isValidUtf8(bytes)) return bytes;
  scratch.assign(bytes);
  latin1ToUtf8InPlace(scratch);
  return scratch;
}

}  // namespace kezo
