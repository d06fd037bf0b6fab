// The line parser's one-pass scan (vector and portable forms) must find exactly what a plain
// byte-by-byte scan finds: the first five "]" and whether the text holds a line break.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "line_marks.h"

namespace {

bool same(const kezo::LineMarks& a, const kezo::LineMarks& b) {
  if (a.closeCount != b.closeCount || a.breaks != b.breaks) return false;
  for (std::size_t i = 0; i < a.closeCount; ++i) {
    if (a.closes[i] != b.closes[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  kezo::LineMarks reference;
  kezo::markLineSimply(text, reference);
  // Every starting offset within a vector block, so each byte meets every lane.
  for (std::size_t skip = 0; skip < 32 && skip <= text.size(); ++skip) {
    std::string_view part = text.substr(skip);
    kezo::LineMarks simple;
    kezo::LineMarks fast;
    kezo::LineMarks portable;
    kezo::markLineSimply(part, simple);
    kezo::markLine(part, fast);
    kezo::markLinePortable(part, portable);
    if (!same(fast, simple) || !same(portable, simple)) std::abort();
  }
  return 0;
}
