/*
 * Checks version parsing and ordering against tables of version texts. The ordering tests go
 * through order(), which parses both texts and reduces the comparison to its sign. The parsing
 * tests cover one version that uses every part and a list of texts that must yield no value.
 */
#include "kezo/update/semver.h"

#include <gtest/gtest.h>

namespace kezo::update {
namespace {

// Gives -1, 0 or 1 for how a compares with b. A text that does not parse records a failure and
// gives 99, which matches none of the results the tests expect.
int order(const char* a, const char* b) {
  const auto va = parseVersion(a);
  const auto vb = parseVersion(b);
  EXPECT_TRUE(va.has_value()) << a;
  EXPECT_TRUE(vb.has_value()) << b;
  if (!va || !vb) return 99;
  const int c = compareVersions(*va, *vb);
  // Keeps just the sign, so compareVersions may return any magnitude: -5 becomes 0 - 1 = -1.
  return (c > 0) - (c < 0);
}

struct OrderCase {
  const char* lower;
  const char* higher;
};

// Swapping the arguments must flip the sign, which a comparison that always answers "lower" would
// fail. The last two pairs probe size: 18446744073709551615 is the largest 64-bit unsigned value,
// while the final pre-release numbers exceed 64 bits and must still compare by value, where text
// order would put 1000... before 999...
TEST(SemverOrder, EachPairIsStrictlyOrderedBothWays) {
  const OrderCase cases[] = {
      {"1.0.0", "1.0.1"},
      {"1.0.9", "1.0.10"},  // numbers, not text
      {"1.9.0", "1.10.0"},
      {"1.99.99", "2.0.0"},
      {"1.0.0-beta", "1.0.0"},                // a pre-release is below its release
      {"1.0.0", "1.0.1-beta"},                // ...but above the release before it
      {"1.0.0-alpha", "1.0.0-alpha.1"},       // more identifiers win when the rest is equal
      {"1.0.0-alpha.1", "1.0.0-alpha.beta"},  // numeric below alphanumeric
      {"1.0.0-alpha.beta", "1.0.0-beta"},
      {"1.0.0-beta.2", "1.0.0-beta.11"},  // numeric identifiers as numbers
      {"1.0.0-beta.11", "1.0.0-rc.1"},
      {"1.0.0-rc.1", "1.0.0"},
      {"1.0.0-Beta", "1.0.0-alpha"},  // ASCII: upper case sorts first
      {"1.0.0-beta", "1.0.0-beta-2"},
      {"1.0.0", "1.0.0+build"},  // build metadata decides last: none below any
      {"1.0.0+build.1", "1.0.0+build.2"},
      {"1.0.0+2", "1.0.0+10"},  // numeric build identifiers as numbers
      {"1.0.0+9", "1.0.0+a"},
      {"1.0.0+build", "1.0.0+build.1"},
      {"1.0.0-rc.1+zzz", "1.0.0"},  // pre-release outranks build metadata
      {"1.0.0-rc.1+b", "1.0.0-rc.2+a"},
      {"18446744073709551614.0.0", "18446744073709551615.0.0"},
      {"1.0.0-99999999999999999999999", "1.0.0-100000000000000000000000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(order(c.lower, c.higher), -1) << c.lower << " < " << c.higher;
    EXPECT_EQ(order(c.higher, c.lower), 1) << c.higher << " > " << c.lower;
  }
}

TEST(SemverOrder, EqualVersions) {
  for (const char* v : {"1.0.0", "0.0.0", "1.2.3-alpha.1", "1.0.0+build.5", "1.0.0-rc.1+x.7"}) {
    EXPECT_EQ(order(v, v), 0) << v;
  }
}

// Just the first hyphen opens the pre-release part; the one in "x-y" belongs to the identifier.
TEST(SemverParse, ReadsEveryPart) {
  const auto v = parseVersion("12.3.45-rc.1.x-y+build.007");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->major, 12u);
  EXPECT_EQ(v->minor, 3u);
  EXPECT_EQ(v->patch, 45u);
  EXPECT_EQ(v->preRelease, (std::vector<std::string>{"rc", "1", "x-y"}));
  EXPECT_EQ(v->build, (std::vector<std::string>{
                          "build", "007"}));  // leading zeros are fine in build metadata
}

// Each entry breaks one rule or another. Leading zeros are refused in the three numbers and in
// numeric pre-release identifiers, so "beta.01" fails although "build.007" passes above.
// 18446744073709551616 is one more than 64 bits can hold.
TEST(SemverParse, RejectsWhatIsNotASemanticVersion) {
  for (const char* text : {"",
                           "1",
                           "1.0",
                           "1.0.0.0",
                           "v1.0.0",
                           " 1.0.0",
                           "1.0.0 ",
                           "01.0.0",
                           "1.00.0",
                           "1.0.00",
                           "1.0.0-",
                           "1.0.0+",
                           "1.0.0-beta..1",
                           "1.0.0-beta.01",
                           "1.0.0-be_ta",
                           "1.0.0+bu!ld",
                           "-1.0.0",
                           "1.a.0",
                           "18446744073709551616.0.0",
                           "1.0.0+a+b"}) {
    EXPECT_FALSE(parseVersion(text).has_value()) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace kezo::update
