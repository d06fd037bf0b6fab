#include "kezo/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace kezo {
namespace {

TEST(Text, TrimRemovesEveryWhiteSpaceCharacterAtBothEnds) {
  struct Case {
    std::string input;
    std::string trimmed;
  };
  const Case cases[] = {
      {"  a b \t\r\n", "a b"},
      {"\v\fa\x0b", "a"},
      {"\u00a0a\u00a0", "a"},                    // no-break space
      {"\u1680\u2000\u200aa\u2028\u2029", "a"},  // ogham space, U+2000 block, separators
      {"\u202f\u205f\u3000a\ufeff", "a"},        // narrow nbsp, math space, ideographic, BOM
      {"\u00a0\u3000 \t", ""},
      {"\u200ba\u200b", "\u200ba\u200b"},  // zero-width space is not white space
      {"\u00e9", "\u00e9"},                // other non-ASCII letters stay
      {"a\xc2", "a\xc2"},                  // a cut-off sequence is an ordinary byte
      {"\xe2\x80", "\xe2\x80"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(trim(c.input), c.trimmed) << c.input;
}

TEST(Text, WhiteSpaceLengthsForwardAndBackward) {
  std::string s = "x\u3000y\u00a0";
  EXPECT_EQ(whiteSpaceAt(s, 0), 0u);
  EXPECT_EQ(whiteSpaceAt(s, 1), 3u);
  EXPECT_EQ(whiteSpaceBefore(s, 4), 3u);
  EXPECT_EQ(whiteSpaceBefore(s, s.size()), 2u);
  EXPECT_EQ(skipWhiteSpace(" \u2003\tz", 0), 5u);
  EXPECT_EQ(whiteSpaceAt(s, s.size()), 0u);
}

// Runs read eight bytes at a time must stop exactly at the neighbours of the digits ("/" and ":"
// lie just below and above them) and at bytes whose low half looks like a digit.
TEST(Text, DigitRunsStopAtTheFirstOtherByteEitherWay) {
  const std::string others[] = {"/", ":", "?", "\xB5", "\x10", "a", "\xF9"};
  for (const std::string& other : others) {
    for (std::size_t before = 0; before <= 20; ++before) {
      for (std::size_t run = 0; run <= 20; ++run) {
        std::string text = std::string(before, '7') + other + std::string(run, '5') + other;
        std::size_t start = before + other.size();
        std::size_t end = start + run;
        EXPECT_EQ(digitRunEnd(text, start), end) << before << " " << run;
        EXPECT_EQ(digitRunStart(text, end), start) << before << " " << run;
        EXPECT_EQ(digitRunEnd(text, 0), before) << before << " " << run;
        EXPECT_EQ(digitRunStart(text, before), 0u) << before << " " << run;
      }
    }
  }
  EXPECT_EQ(digitRunEnd("0123456789012345", 0), 16u);
  EXPECT_EQ(digitRunStart("0123456789012345", 16), 0u);
}

TEST(Text, AfterLastLineBreakFindsAllFourBreaks) {
  EXPECT_EQ(afterLastLineBreak("abc"), 0u);
  EXPECT_EQ(afterLastLineBreak("a\rbc"), 2u);
  EXPECT_EQ(afterLastLineBreak("a\nb\rc"), 4u);
  EXPECT_EQ(afterLastLineBreak("a\u2028b"), 4u);
  EXPECT_EQ(afterLastLineBreak("a\u2029"), 4u);
  EXPECT_EQ(afterLastLineBreak("a\u2027b"), 0u);  // a neighbour of the separators
}

TEST(Text, DecimalTakesTheLongestMatch) {
  struct Case {
    std::string text;
    std::size_t pos;
    bool sign;
    std::size_t length;
  };
  const Case cases[] = {
      {"123abc", 0, true, 3}, {"-12.50x", 0, true, 6}, {"-12", 0, false, 0}, {"12.", 0, true, 2},
      {"12.x", 0, true, 2},   {".5", 0, true, 0},      {"+5", 0, true, 0},   {"1e5", 0, true, 1},
      {"x-7.25", 1, true, 5}, {"-", 0, true, 0},       {"", 0, true, 0},     {"5", 1, true, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decimalLength(c.text, c.pos, c.sign), c.length) << c.text;
  }
}

// The one-read form finds the same length and the same value, bit for bit, whether the digits
// fit its short way (15) or not.
TEST(Text, ReadDecimalIsDecimalLengthAndValue) {
  const std::string texts[] = {"123abc",
                               "-12.50x",
                               "12.",
                               "-0",
                               "-0.0",
                               "0.1",
                               "123456789012345",
                               "1234567890123456",
                               "12345678901234.5",
                               "123456789012345.6",
                               "1.23456789012345678",
                               "9007199254740993",
                               std::string(400, '9'),
                               "x-7.25",
                               "--5"};
  for (const std::string& text : texts) {
    for (std::size_t pos = 0; pos <= text.size(); ++pos) {
      for (bool sign : {true, false}) {
        const Decimal read = readDecimal(text, pos, sign);
        const std::size_t length = decimalLength(text, pos, sign);
        ASSERT_EQ(read.length, length) << text << " at " << pos;
        if (length == 0) continue;
        const double value = decimalValue(std::string_view(text).substr(pos, length));
        ASSERT_EQ(std::memcmp(&read.value, &value, sizeof value), 0) << text << " at " << pos;
      }
    }
  }
}

TEST(Text, DecimalValueIsCorrectlyRounded) {
  EXPECT_EQ(decimalValue("10479"), 10479.0);
  EXPECT_EQ(decimalValue("-12.5"), -12.5);
  EXPECT_EQ(decimalValue("0.1"), 0.1);
  EXPECT_EQ(decimalValue("836045448945501"), 836045448945501.0);
  EXPECT_EQ(decimalValue("9007199254740993"), 9007199254740992.0);  // past 2^53: rounds
  EXPECT_TRUE(std::isinf(decimalValue(std::string(400, '9'))));     // long text, no overrun
  EXPECT_TRUE(std::signbit(decimalValue("-0")));
  EXPECT_EQ(decimalValue(std::string("1.") + std::string(100, '0') + "1"), 1.0);
}

}  // namespace
}  // namespace kezo
