/*
 * Pins which bytes escapeControls spells out as \xNN and which pass through, then that shownOn
 * escapes only when its flag is true.
 */
#include "terminal_text.h"

#include <gtest/gtest.h>

namespace kezo::cli {
namespace {

TEST(EscapeControls, ControlCharactersOfNamesAreWrittenOut) {
  struct Case {
    std::string in;
    std::string out;
  };
  // The NUL row passes its length, 7, or the string would end at the NUL. The \x9b literal is
  // split so its hex escape can't swallow the digits 31.
  const Case cases[] = {
      {"Vexa Morn", "Vexa Morn"},
      {"tab\tand\nline feed stay", "tab\tand\nline feed stay"},
      {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
      {std::string("nul\0cr\r", 7), "nul\\x00cr\\x0d"},
      {"del\x7f", "del\\x7f"},
      {"c1 \xc2\x9b"
       "31m \xc2\x80",
       "c1 \\x9b31m \\x80"},  // U+009B CSI, U+0080
      {"kept \xc2\xa0\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       "kept \xc2\xa0\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"lone \x9b and \xe9", "lone \\x9b and \xe9"},  // not UTF-8
      {"cut \xc2", "cut \xc2"},
  };
  for (const Case& c : cases) EXPECT_EQ(escapeControls(c.in), c.out) << c.out;
  EXPECT_EQ(shownOn(false, "\x1b[2J"), "\x1b[2J");
  EXPECT_EQ(shownOn(true, "\x1b[2J"), "\\x1b[2J");
}

}  // namespace
}  // namespace kezo::cli
