#include "line_marks.h"

#include <bit>
#include <cstring>

#if defined(__AVX2__)
#include <immintrin.h>
#define KEZO_MARKS_AVX2 1
#elif defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KEZO_MARKS_SSE2 1
#endif

namespace kezo {

namespace {

constexpr unsigned char CLOSE = ']';
constexpr unsigned char LEAD_2028 = 0xe2;  // U+2028 and U+2029 are e2 80 a8 / e2 80 a9

bool breakAt(const unsigned char* s, std::size_t n, std::size_t i) {
  if (s[i] == '\n' || s[i] == '\r') return true;
  return s[i] == LEAD_2028 && i + 2 < n && s[i + 1] == 0x80 &&
         (s[i + 2] == 0xa8 || s[i + 2] == 0xa9);
}

void addClose(LineMarks& out, std::size_t at) {
  if (out.closeCount < LineMarks::GROUPS) out.closes[out.closeCount++] = static_cast<uint32_t>(at);
}

// Bits of one block: which bytes are "]", and which may begin a line break.
struct BlockBits {
  uint64_t closes;
  uint64_t breaks;
};

#if defined(KEZO_MARKS_AVX2)
constexpr std::size_t VECTOR_BLOCK = 32;
BlockBits vectorBits(const unsigned char* p) {
  __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  auto eq = [&](unsigned char c) {
    return _mm256_cmpeq_epi8(b, _mm256_set1_epi8(static_cast<char>(c)));
  };
  __m256i breaks = _mm256_or_si256(_mm256_or_si256(eq('\n'), eq('\r')), eq(LEAD_2028));
  return {static_cast<uint32_t>(_mm256_movemask_epi8(eq(CLOSE))),
          static_cast<uint32_t>(_mm256_movemask_epi8(breaks))};
}
#elif defined(KEZO_MARKS_SSE2)
constexpr std::size_t VECTOR_BLOCK = 16;
BlockBits vectorBits(const unsigned char* p) {
  __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  auto eq = [&](unsigned char c) { return _mm_cmpeq_epi8(b, _mm_set1_epi8(static_cast<char>(c))); };
  __m128i breaks = _mm_or_si128(_mm_or_si128(eq('\n'), eq('\r')), eq(LEAD_2028));
  return {static_cast<uint32_t>(_mm_movemask_epi8(eq(CLOSE))),
          static_cast<uint32_t>(_mm_movemask_epi8(breaks))};
}
#endif

// The high bit of each byte of the word that equals c; exact, with no carries between bytes.
uint64_t bytesEqual(uint64_t word, unsigned char c) {
  constexpr uint64_t LOW7 = 0x7f7f7f7f7f7f7f7fULL;
  uint64_t v = word ^ (0x0101010101010101ULL * c);
  return ~(((v & LOW7) + LOW7) | v | LOW7);
}

// One bit per byte, at the byte's index.
uint64_t packHighBits(uint64_t highBits) {
  uint64_t bits = 0;
  for (int i = 0; highBits != 0; ++i, highBits >>= 8) bits |= ((highBits >> 7) & 1) << i;
  return bits;
}

constexpr std::size_t WORD_BLOCK = 8;
BlockBits wordBits(const unsigned char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  uint64_t closes = bytesEqual(word, CLOSE);
  uint64_t breaks = bytesEqual(word, '\n') | bytesEqual(word, '\r') | bytesEqual(word, LEAD_2028);
  return {closes == 0 ? 0 : packHighBits(closes), breaks == 0 ? 0 : packHighBits(breaks)};
}

template <std::size_t BLOCK, BlockBits (*BITS)(const unsigned char*)>
void markBlocks(std::string_view line, LineMarks& out) {
  out = LineMarks{};
  const auto* s = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t n = line.size();
  std::size_t i = 0;
  for (; i + BLOCK <= n; i += BLOCK) {
    BlockBits bits = BITS(s + i);
    for (uint64_t c = bits.closes; c != 0 && out.closeCount < LineMarks::GROUPS; c &= c - 1) {
      addClose(out, i + static_cast<std::size_t>(std::countr_zero(c)));
    }
    for (uint64_t b = bits.breaks; b != 0 && !out.breaks; b &= b - 1) {
      out.breaks = breakAt(s, n, i + static_cast<std::size_t>(std::countr_zero(b)));
    }
  }
  for (; i < n; ++i) {
    if (s[i] == CLOSE) addClose(out, i);
    if (!out.breaks) out.breaks = breakAt(s, n, i);
  }
}

}  // namespace

void markLine(std::string_view line, LineMarks& out) {
#if defined(KEZO_MARKS_AVX2) || defined(KEZO_MARKS_SSE2)
  markBlocks<VECTOR_BLOCK, vectorBits>(line, out);
#else
  markBlocks<WORD_BLOCK, wordBits>(line, out);
#endif
}

void markLinePortable(std::string_view line, LineMarks& out) {
  markBlocks<WORD_BLOCK, wordBits>(line, out);
}

void markLineSimply(std::string_view line, LineMarks& out) {
  out = LineMarks{};
  const auto* s = reinterpret_cast<const unsigned char*>(line.data());
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (s[i] == CLOSE) addClose(out, i);
    if (breakAt(s, line.size(), i)) out.breaks = true;
  }
}

}  // namespace kezo
