#include "kezo/format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

namespace kezo {
namespace {

TEST(RoundHalfUp, NearestWithHalvesTowardPositiveInfinity) {
  struct Case {
    double x;
    double expected;
  };
  const Case cases[] = {
      {2.5, 3},
      {-2.5, -2},
      {0.5, 1},
      {1.5, 2},
      {-0.5, 0},
      {-0.3, 0},
      {0.49999999999999994, 0},  // x + 0.5 rounds up to 1 in binary
      {1.4999999999999998, 1},
      {-1.5000000000000002, -2},
      {4503599627370497.0, 4503599627370497.0},  // beyond 2^52 every double is whole
  };
  for (const Case& c : cases) {
    double got = roundHalfUp(c.x);
    EXPECT_EQ(got, c.expected) << c.x;
    EXPECT_FALSE(got == 0 && std::signbit(got)) << "negative zero for " << c.x;
  }
}

TEST(FormatFixed, NearestToTheExactBinaryValueTiesAwayFromZero) {
  struct Case {
    double x;
    int decimals;
    const char* expected;
  };
  const Case cases[] = {
      {0.25, 1, "0.3"},  // exact tie: printf would give the even 0.2
      {-0.25, 1, "-0.3"},
      {0.75, 1, "0.8"},
      {0.125, 2, "0.13"},  // printf: 0.12
      {0.5, 0, "1"},       // printf: 0
      {2.5, 0, "3"},
      {9.5, 0, "10"},
      {-99.95, 1, "-100.0"},  // binary 99.9500000000000028...: rounds up with a carry
      // Ties where one ulp is wider than the last decimal: no nudging past the neighbour.
      {924093622263498.25, 1, "924093622263498.3"},
      {134848860973070.9375, 3, "134848860973070.938"},
      {0.35, 1, "0.3"},    // binary 0.34999999999999997...: not a tie
      {1.005, 2, "1.00"},  // binary 1.00499999999999989...
      {10.05, 1, "10.1"},  // binary 10.0500000000000007...
      {-0.04, 1, "-0.0"},  // negative values keep their sign
      {-0.0, 1, "0.0"},    // but negative zero is not negative
      {18123.4, 1, "18123.4"},
      {1e21, 1, "1000000000000000000000.0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatFixed(c.x, c.decimals), c.expected) << c.x << " with " << c.decimals;
  }
}

TEST(FormatPlainInteger, NoGroupingAndNoSignOnZero) {
  EXPECT_EQ(formatPlainInteger(-0.0), "0");
  EXPECT_EQ(formatPlainInteger(1234567.0), "1234567");
  EXPECT_EQ(formatPlainInteger(-42.0), "-42");
  EXPECT_EQ(formatPlainInteger(int64_t{-7}), "-7");
}

TEST(FormatNumber, ThreeFormsAndTheirBoundaries) {
  struct Case {
    double x;
    const char* expected;
  };
  const Case cases[] = {
      {999999, "1000.0k"},  // the k rounding is not carried into M
      {9999.5, "10,000"},   // below 10,000 the integer form rounds up into five digits
      {10000, "10.0k"},
      {1000000, "1.00M"},
      {1234567, "1.23M"},
      {1125000, "1.13M"},  // 1.125 is an exact tie at two decimals
      {1234, "1,234"},
      {12.5, "13"},
      {0, "0"},
      {-0.3, "0"},
      {-20000, "-20,000"},  // negative values always take the grouped form
      {-1234567, "-1,234,567"},
      {123, "123"},
      {10250, "10.3k"},  // 10.25 is an exact tie at one decimal
      {18125, "18.1k"},
      {7586.6, "7,587"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatNumber(c.x), c.expected) << c.x;
}

TEST(FormatDuration, MinutesAndTwoDigitSeconds) {
  struct Case {
    double ms;
    const char* expected;
  };
  const Case cases[] = {
      {59500, "1:00"}, {179996, "3:00"}, {3725000, "62:05"}, {1000, "0:01"},
      {0, "0:00"},     {499, "0:00"},    {500, "0:01"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatDuration(c.ms), c.expected) << c.ms;
}

TEST(EscapeHtml, EscapesEachCharacterOnceInOnePass) {
  EXPECT_EQ(escapeHtml("&amp;"), "&amp;amp;");
  EXPECT_EQ(escapeHtml("<a href=\"x\">'it'</a>"),
            "&lt;a href=&quot;x&quot;&gt;&#39;it&#39;&lt;/a&gt;");
  EXPECT_EQ(escapeHtml("Grob\xE2\x80\x99thok"), "Grob\xE2\x80\x99thok");
}

// A desktop toolkit may switch the numeric locale to one with a decimal comma; exports and
// figures must still use a point.
TEST(FormatFixed, IgnoresTheNumericLocale) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = previous ? previous : "C";
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr &&
      std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr) {
    GTEST_SKIP() << "no locale with a decimal comma installed";
  }
  EXPECT_EQ(formatFixed(1.25, 1), "1.3");
  EXPECT_EQ(formatNumber(1500000), "1.50M");
  std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
}  // namespace kezo
