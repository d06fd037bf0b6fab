#include "../src/line_marks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kezo {
namespace {

std::vector<uint32_t> closes(const LineMarks& m) {
  return std::vector<uint32_t>(m.closes, m.closes + m.closeCount);
}

std::vector<uint32_t> bars(const LineMarks& m) {
  return std::vector<uint32_t>(m.bars, m.bars + m.barCount);
}

TEST(LineMarks, FindsTheFirstClosesAndBarsAndAnyLineBreak) {
  struct Case {
    std::string text;
    std::vector<uint32_t> closes;
    bool breaks;
    std::vector<uint32_t> bars;
  };
  const Case cases[] = {
      {"", {}, false, {}},
      {"[a] [b] [c] [d] [e] (]) ]", {2, 6, 10, 14, 18}, false, {}},
      {"]]", {0, 1}, false, {}},
      {"x\ry", {}, true, {}},
      {"x\ny", {}, true, {}},
      {"a\xE2\x80\xA8", {}, true, {}},     // U+2028
      {"a\xE2\x80\xA9]", {4}, true, {}},   // U+2029
      {"a\xE2\x80\xAA]", {4}, false, {}},  // U+202A is no break
      {"a\xE2\x80", {}, false, {}},        // cut short at the end
      {"\xE2\xE2\x80\xA8", {}, true, {}},  // a lead byte right before a break
      {"[@A#1|(0)|(1/2)] [B|x] [|]", {15, 21, 25}, false, {5, 9, 19, 24}},
      {"||||||||||", {}, false, {0, 1, 2, 3, 4, 5, 6, 7}},  // the first eight only
  };
  for (const Case& c : cases) {
    LineMarks m;
    markLineSimply(c.text, m);
    EXPECT_EQ(closes(m), c.closes) << c.text;
    EXPECT_EQ(m.breaks, c.breaks) << c.text;
    EXPECT_EQ(bars(m), c.bars) << c.text;
  }
}

// Every mark at every offset around the 8-, 16-, 32- and 64-byte blocks, with the lead byte of
// U+2028 on one side of a block end and the rest on the other, for every form of the pass.
TEST(LineMarks, BlockScansMatchTheByteScan) {
  const std::string marks[] = {"]",        "|",   "\n", "\r", "\xE2\x80\xA8", "\xE2\x80\xA9",
                               "\xE2\x80", "\xE2"};
  std::vector<MarkLineForm> forms = markLineForms();
  forms.push_back({"markLine", markLine});
  for (const MarkLineForm& form : forms) {
    for (const std::string& mark : marks) {
      for (std::size_t length = 0; length <= 140; ++length) {
        for (std::size_t at = 0; at + mark.size() <= length; ++at) {
          std::string text(length, 'x');
          text.replace(at, mark.size(), mark);
          if (at >= 8) text[at - 8] = ']';
          if (at >= 5) text[at - 5] = '|';
          LineMarks simple;
          LineMarks fast;
          markLineSimply(text, simple);
          form.mark(text, fast);
          ASSERT_EQ(closes(fast), closes(simple)) << form.name << " " << length << " " << at;
          ASSERT_EQ(fast.breaks, simple.breaks) << form.name << " " << length << " " << at;
          ASSERT_EQ(bars(fast), bars(simple)) << form.name << " " << length << " " << at;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kezo
