#include "line_marks.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
#include <immintrin.h>
#define KEZO_MARKS_X86 1
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define KEZO_MARKS_SIMD128 1
#endif

namespace kezo {

namespace {

constexpr unsigned char CLOSE = ']';
constexpr unsigned char BAR = '|';
constexpr unsigned char LEAD_2028 = 0xe2;  // U+2028 and U+2029 are e2 80 a8 / e2 80 a9

bool breakAt(const unsigned char* s, std::size_t n, std::size_t i) {
  if (s[i] == '\n' || s[i] == '\r') return true;
  return s[i] == LEAD_2028 && i + 2 < n && s[i + 1] == 0x80 &&
         (s[i + 2] == 0xa8 || s[i + 2] == 0xa9);
}

void addClose(LineMarks& out, std::size_t at) {
  if (out.closeCount < LineMarks::GROUPS) out.closes[out.closeCount++] = static_cast<uint32_t>(at);
}

void addBar(LineMarks& out, std::size_t at) {
  if (out.barCount < LineMarks::BARS) out.bars[out.barCount++] = static_cast<uint32_t>(at);
}

// Bits of one block: which bytes are "]", which are "|", and which may begin a line break.
struct BlockBits {
  uint64_t closes;
  uint64_t bars;
  uint64_t breaks;
};

#if defined(KEZO_MARKS_X86)
// SSE2 is part of every x86-64 processor; AVX2 is used where the processor has it.
BlockBits sse2Bits(const unsigned char* p) {
  __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  auto eq = [&](unsigned char c) { return _mm_cmpeq_epi8(b, _mm_set1_epi8(static_cast<char>(c))); };
  __m128i breaks = _mm_or_si128(_mm_or_si128(eq('\n'), eq('\r')), eq(LEAD_2028));
  return {static_cast<uint32_t>(_mm_movemask_epi8(eq(CLOSE))),
          static_cast<uint32_t>(_mm_movemask_epi8(eq(BAR))),
          static_cast<uint32_t>(_mm_movemask_epi8(breaks))};
}

// Called only from code built for AVX2, into which the compilers inline it.
struct Avx2Bits {
  [[gnu::target("avx2")]] BlockBits operator()(const unsigned char* p) const {
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i closes = _mm256_cmpeq_epi8(b, _mm256_set1_epi8(static_cast<char>(CLOSE)));
    const __m256i bars = _mm256_cmpeq_epi8(b, _mm256_set1_epi8(static_cast<char>(BAR)));
    const __m256i breaks =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(b, _mm256_set1_epi8('\n')),
                                        _mm256_cmpeq_epi8(b, _mm256_set1_epi8('\r'))),
                        _mm256_cmpeq_epi8(b, _mm256_set1_epi8(static_cast<char>(LEAD_2028))));
    return {static_cast<uint32_t>(_mm256_movemask_epi8(closes)),
            static_cast<uint32_t>(_mm256_movemask_epi8(bars)),
            static_cast<uint32_t>(_mm256_movemask_epi8(breaks))};
  }
};
#endif

#if defined(KEZO_MARKS_X86)
// Two AVX2 blocks as one of 64 bytes, so the marks are taken half as often.
struct Avx2PairBits {
  [[gnu::target("avx2")]] BlockBits operator()(const unsigned char* p) const {
    const BlockBits low = Avx2Bits{}(p);
    const BlockBits high = Avx2Bits{}(p + 32);
    return {low.closes | high.closes << 32, low.bars | high.bars << 32,
            low.breaks | high.breaks << 32};
  }
};
#endif

#if defined(KEZO_MARKS_SIMD128)
// WebAssembly's 128-bit SIMD, in every engine the pages run in.
BlockBits simd128Bits(const unsigned char* p) {
  const v128_t b = wasm_v128_load(p);
  auto eq = [&](unsigned char c) {
    return wasm_i8x16_eq(b, wasm_i8x16_splat(static_cast<int8_t>(c)));
  };
  const v128_t breaks = wasm_v128_or(wasm_v128_or(eq('\n'), eq('\r')), eq(LEAD_2028));
  return {wasm_i8x16_bitmask(eq(CLOSE)), wasm_i8x16_bitmask(eq(BAR)), wasm_i8x16_bitmask(breaks)};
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
  uint64_t bars = bytesEqual(word, BAR);
  uint64_t breaks = bytesEqual(word, '\n') | bytesEqual(word, '\r') | bytesEqual(word, LEAD_2028);
  return {closes == 0 ? 0 : packHighBits(closes), bars == 0 ? 0 : packHighBits(bars),
          breaks == 0 ? 0 : packHighBits(breaks)};
}

void markBytes(const unsigned char* s, std::size_t n, std::size_t from, LineMarks& out) {
  for (std::size_t i = from; i < n; ++i) {
    if (s[i] == CLOSE) addClose(out, i);
    if (s[i] == BAR) addBar(out, i);
    if (!out.breaks) out.breaks = breakAt(s, n, i);
  }
}

// The marks of one block whose first byte is at `at`.
[[gnu::always_inline]] inline void take(const unsigned char* s, std::size_t n, std::size_t at,
                                        BlockBits bits, LineMarks& out) {
  for (uint64_t c = bits.closes; c != 0 && out.closeCount < LineMarks::GROUPS; c &= c - 1) {
    addClose(out, at + static_cast<std::size_t>(std::countr_zero(c)));
  }
  for (uint64_t c = bits.bars; c != 0 && out.barCount < LineMarks::BARS; c &= c - 1) {
    addBar(out, at + static_cast<std::size_t>(std::countr_zero(c)));
  }
  for (uint64_t b = bits.breaks; b != 0 && !out.breaks; b &= b - 1) {
    out.breaks = breakAt(s, n, at + static_cast<std::size_t>(std::countr_zero(b)));
  }
}

// Whole blocks, then one last block that ends with the line and overlaps the one before it,
// its bytes already seen dropped: no byte-by-byte tail on lines of a block or more.
template <std::size_t BLOCK, class Bits>
[[gnu::always_inline]] inline void markBlocks(std::string_view line, LineMarks& out, Bits bits) {
  out = LineMarks{};
  const auto* s = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t n = line.size();
  if (n < BLOCK) return markBytes(s, n, 0, out);
  std::size_t i = 0;
  for (; i + BLOCK <= n; i += BLOCK) take(s, n, i, bits(s + i), out);
  if (i < n) {
    const std::size_t seen = i - (n - BLOCK);
    BlockBits last = bits(s + n - BLOCK);
    take(s, n, i, {last.closes >> seen, last.bars >> seen, last.breaks >> seen}, out);
  }
}

#if defined(KEZO_MARKS_X86)
[[gnu::target("avx2")]] void markLineAvx2(std::string_view line, LineMarks& out) {
  if (line.size() >= 64) return markBlocks<64>(line, out, Avx2PairBits{});
  markBlocks<32>(line, out, Avx2Bits{});
}

void markLineSse2(std::string_view line, LineMarks& out) {
  markBlocks<16>(line, out, [](const unsigned char* p) { return sse2Bits(p); });
}

bool hasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

#if defined(KEZO_MARKS_SIMD128)
void markLineSimd128(std::string_view line, LineMarks& out) {
  markBlocks<16>(line, out, [](const unsigned char* p) { return simd128Bits(p); });
}
#endif

}  // namespace

void markLine(std::string_view line, LineMarks& out) {
#if defined(KEZO_MARKS_X86)
  if (hasAvx2()) return markLineAvx2(line, out);
  return markLineSse2(line, out);
#elif defined(KEZO_MARKS_SIMD128)
  markLineSimd128(line, out);
#else
  markLinePortable(line, out);
#endif
}

void markLinePortable(std::string_view line, LineMarks& out) {
  markBlocks<WORD_BLOCK>(line, out, [](const unsigned char* p) { return wordBits(p); });
}

std::vector<MarkLineForm> markLineForms() {
  std::vector<MarkLineForm> forms;
#if defined(KEZO_MARKS_X86)
  if (hasAvx2()) forms.push_back({"AVX2", markLineAvx2});
  forms.push_back({"SSE2", markLineSse2});
#endif
#if defined(KEZO_MARKS_SIMD128)
  forms.push_back({"SIMD128", markLineSimd128});
#endif
  forms.push_back({"portable", markLinePortable});
  return forms;
}

void markLineSimply(std::string_view line, LineMarks& out) {
  out = LineMarks{};
  const auto* s = reinterpret_cast<const unsigned char*>(line.data());
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (s[i] == CLOSE) addClose(out, i);
    if (s[i] == BAR) addBar(out, i);
    if (breakAt(s, line.size(), i)) out.breaks = true;
  }
}

}  // namespace kezo
