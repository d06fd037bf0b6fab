// The line parser's one-pass scan (every vector form the machine runs, and the portable one)
// must find exactly what a plain byte-by-byte scan finds: the first five "]" and whether the
// text holds a line break. So must the word-at-a-time readers of digit runs, and trim's inline
// shortcut.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "kezo/text.h"
#include "line_marks.h"

namespace {

bool same(const kezo::LineMarks& a, const kezo::LineMarks& b) {
  if (a.closeCount != b.closeCount || a.breaks != b.breaks) return false;
  for (std::size_t i = 0; i < a.closeCount; ++i) {
    if (a.closes[i] != b.closes[i]) return false;
  }
  return true;
}

// Each digit run read from its first byte forwards and from its last byte backwards, against a
// byte-by-byte count.
void checkDigitRuns(std::string_view text) {
  const std::size_t n = text.size();
  for (std::size_t i = 0; i <= n; ++i) {
    if (i > 0 && kezo::isDigit(text[i - 1])) continue;  // not the start of a run
    std::size_t end = i;
    while (end < n && kezo::isDigit(text[end])) ++end;
    if (kezo::digitRunEnd(text, i) != end) std::abort();
    if (kezo::digitRunStart(text, end) != i) std::abort();
  }
}

void checkTrim(std::string_view text) {
  const std::string_view expected = kezo::trimEnd(kezo::trimStart(text));
  const std::string_view trimmed = kezo::trim(text);
  // The same view, not just the same text: callers take offsets from it.
  if (trimmed != expected || trimmed.data() != expected.data()) std::abort();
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
  checkDigitRuns(text);
  // Shorter by a byte at each end, so that every byte of the input is some text's edge.
  for (std::size_t cut = 0; cut < 4 && 2 * cut <= text.size(); ++cut) {
    checkTrim(text.substr(cut, text.size() - 2 * cut));
  }
  return 0;
}
