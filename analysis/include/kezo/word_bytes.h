#pragma once
// Reading and comparing short byte runs a machine word at a time: keys, names and fields are
// short, and a call to memcmp or a byte loop costs more than a few unaligned loads.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kezo {

inline uint64_t loadWord(const char* at) {
  uint64_t w;
  std::memcpy(&w, at, sizeof w);
  return w;
}

inline uint32_t loadHalf(const char* at) {
  uint32_t w;
  std::memcpy(&w, at, sizeof w);
  return w;
}

// Whether n bytes at a and b are the same, by words: keys are short, and a call to memcmp costs
// more than comparing them.
inline bool sameBytes(const char* a, const char* b, std::size_t n) {
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      if (loadWord(a + i) != loadWord(b + i)) return false;
    }
    return loadWord(a + n - 8) == loadWord(b + n - 8);
  }
  if (n >= 4) return loadHalf(a) == loadHalf(b) && loadHalf(a + n - 4) == loadHalf(b + n - 4);
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace kezo
