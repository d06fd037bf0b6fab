#pragma once
// One pass over a line finds what the line parser needs before it reads any field: where the
// first five "]" are (the ends of the five bracketed groups), where the first "|" are (they part
// an actor's name from its position and health, so the two actor groups need no search of their
// own) and whether a line break (line feed, carriage return, U+2028 or U+2029) lies anywhere in
// it. The pass runs on 32 or 16 bytes
// at a time with AVX2 (where the processor has it), SSE2 or WebAssembly's SIMD128, and on 8 bytes
// at a time in portable code elsewhere.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kezo {

struct LineMarks {
  static constexpr std::size_t GROUPS = 5;
  uint32_t closes[GROUPS] = {};  // offsets of the first "]" in the line, ascending
  std::size_t closeCount = 0;
  // Two actors of three parts each; the rest of a line seldom holds any.
  static constexpr std::size_t BARS = 8;
  uint32_t bars[BARS] = {};  // offsets of the first "|" in the line, ascending
  std::size_t barCount = 0;
  bool breaks = false;
};

// Lines are at most 4 GiB, so an offset fits in 32 bits.
void markLine(std::string_view line, LineMarks& out);

// The same, 8 bytes at a time in portable code whatever the machine.
void markLinePortable(std::string_view line, LineMarks& out);

// Every form of the pass that this build holds and this machine can run, markLine's among them,
// so that each can be checked against the byte-by-byte one.
struct MarkLineForm {
  const char* name;
  void (*mark)(std::string_view line, LineMarks& out);
};
std::vector<MarkLineForm> markLineForms();

// The same, one byte at a time: the reference the fast pass is checked against.
void markLineSimply(std::string_view line, LineMarks& out);

}  // namespace kezo
