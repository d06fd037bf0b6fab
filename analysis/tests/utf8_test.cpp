#include "kezo/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace kezo {
namespace {

TEST(Utf8, WellFormedSequencesAndNothingElse) {
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t length;  // of the sequence at the start; 0 when it is not one
    char32_t cp;
  };
  const Case cases[] = {
      {"ASCII", "A", 1, U'A'},
      {"two bytes", "\xC3\xA9", 2, U'\u00E9'},
      {"three bytes", "\xE6\xBC\xA2", 3, U'\u6F22'},
      {"four bytes", "\xF0\x9F\x98\x80", 4, U'\U0001F600'},
      {"last code point", "\xF4\x8F\xBF\xBF", 4, U'\U0010FFFF'},
      {"overlong two-byte", "\xC0\x80", 0, 0},
      {"overlong C1", "\xC1\xBF", 0, 0},
      {"overlong three-byte", "\xE0\x80\x80", 0, 0},
      {"overlong four-byte", "\xF0\x80\x80\x80", 0, 0},
      {"surrogate", "\xED\xA0\x80", 0, 0},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
      {"lead F5", "\xF5\x80\x80\x80", 0, 0},
      {"lone continuation byte", "\x80", 0, 0},
      {"cut short", "\xE6\xBC", 0, 0},
      {"second byte not a continuation", "\xC3\x41", 0, 0},
  };
  for (const Case& c : cases) {
    char32_t cp = 0;
    EXPECT_EQ(decodeUtf8(c.bytes, 0, cp), c.length) << c.what;
    if (c.length != 0) {
      EXPECT_EQ(cp, c.cp) << c.what;
      std::string encoded;
      appendUtf8(encoded, cp);
      EXPECT_EQ(encoded, c.bytes) << c.what;
    }
    EXPECT_EQ(utf8SequenceLength(c.bytes, 0), c.length) << c.what;
    EXPECT_EQ(isValidUtf8(c.bytes), c.length == c.bytes.size()) << c.what;
  }
}

TEST(Utf8, TextIsCheckedWhereverTheBadByteSits) {
  // The ASCII run is skipped eight bytes at a time: a bad byte at any place of a word, or in the
  // tail shorter than a word, must still be seen.
  const std::string ascii(20, 'a');
  EXPECT_TRUE(isValidUtf8(""));
  EXPECT_TRUE(isValidUtf8(ascii));
  EXPECT_TRUE(isValidUtf8(ascii + "\xC3\xA9" + ascii));
  for (std::size_t at = 0; at <= ascii.size(); ++at) {
    std::string text = ascii;
    text.insert(at, "\xE9");  // é in ISO 8859-1
    EXPECT_FALSE(isValidUtf8(text)) << "at " << at;
    text = ascii;
    text.insert(at, "\xF0\x9F\x98\x80");
    EXPECT_TRUE(isValidUtf8(text)) << "at " << at;
  }
}

TEST(Utf8, AsciiRunEndsAtTheFirstByteAboveIt) {
  // Across the 32-byte and 8-byte steps and the byte-by-byte tail, from any start.
  const std::string ascii(80, 'a');
  EXPECT_EQ(endOfAscii("", 0), 0u);
  EXPECT_EQ(endOfAscii(ascii, 0), ascii.size());
  EXPECT_EQ(endOfAscii(ascii, 77), ascii.size());
  for (std::size_t at = 0; at <= ascii.size(); ++at) {
    std::string text = ascii;
    text.insert(at, "\x80");
    EXPECT_EQ(endOfAscii(text, 0), at) << "at " << at;
    EXPECT_EQ(endOfAscii(text, at / 2), at) << "at " << at;
    EXPECT_EQ(endOfAscii(text, at), at) << "at " << at;
  }
}

}  // namespace
}  // namespace kezo
