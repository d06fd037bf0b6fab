// The line parser's one-pass scan (every vector form the machine runs, and the portable one)
// must find exactly what a plain byte-by-byte scan finds: the first five "]" and whether the
// text holds a line break.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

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
  static const std::vector<kezo::MarkLineForm> forms = kezo::markLineForms();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // Every starting offset within a vector block, so each byte meets every lane.
  for (std::size_t skip = 0; skip < 32 && skip <= text.size(); ++skip) {
    std::string_view part = text.substr(skip);
    kezo::LineMarks simple;
    kezo::markLineSimply(part, simple);
    kezo::LineMarks fast;
    kezo::markLine(part, fast);
    if (!same(fast, simple)) std::abort();
    for (const kezo::MarkLineForm& form : forms) {
      form.mark(part, fast);
      if (!same(fast, simple)) std::abort();
    }
  }
  return 0;
}
