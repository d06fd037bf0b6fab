// memcmp and bcmp for the WebAssembly module, eight bytes at a time. Emscripten's C library
// compares byte by byte, and the core compares ids and names on every line. Linked ahead of the
// C library, these replace its own; this file is compiled outside link-time optimisation, so the
// calls the optimiser itself emits reach them too.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

uint64_t load8(const unsigned char* p) {
  uint64_t word = 0;
  __builtin_memcpy(&word, p, sizeof word);
  return word;
}

}  // namespace

extern "C" {

int memcmp(const void* left, const void* right, size_t n) {
  const auto* l = static_cast<const unsigned char*>(left);
  const auto* r = static_cast<const unsigned char*>(right);
  for (; n >= 8; l += 8, r += 8, n -= 8) {
    const uint64_t diff = load8(l) ^ load8(r);
    if (diff != 0) {
      // WebAssembly is little-endian: the lowest differing bit lies in the first differing byte.
      const int k = std::countr_zero(diff) / 8;
      return l[k] - r[k];
    }
  }
  for (; n > 0; ++l, ++r, --n) {
    if (*l != *r) return *l - *r;
  }
  return 0;
}

// Equality only: what the compiler calls for memcmp(...) == 0.
int bcmp(const void* left, const void* right, size_t n) {
  const auto* l = static_cast<const unsigned char*>(left);
  const auto* r = static_cast<const unsigned char*>(right);
  for (; n >= 8; l += 8, r += 8, n -= 8) {
    if (load8(l) != load8(r)) return 1;
  }
  for (; n > 0; ++l, ++r, --n) {
    if (*l != *r) return 1;
  }
  return 0;
}

}  // extern "C"
