/*
 * Checks how placeholders in an update address are filled in from a set of values, with plain or
 * percent-encoded braces. Anything that is not an exact placeholder must come through unchanged.
 */
#include "kezo/update/template_vars.h"

#include <gtest/gtest.h>

namespace kezo::update {
namespace {

TEST(TemplateVariables, PlainAndPercentEncodedFormsAreReplaced) {
  const TemplateValues values{"1.0.0", "windows", "x86_64", "nsis"};
  // Names match by exact case and need double braces, so {{TARGET}} and {target} stay as they are,
  // while the hex digits of %7B may be in either case.
  const struct {
    const char* address;
    const char* expected;
  } cases[] = {
      {"https://h/updates/latest.json", "https://h/updates/latest.json"},
      {"https://h/{{target}}/{{arch}}/{{current_version}}?kind={{bundle_type}}",
       "https://h/windows/x86_64/1.0.0?kind=nsis"},
      {"https://h/%7B%7Btarget%7D%7D-%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D/"
       "%7B%7Bbundle_type%7D%7D",
       "https://h/windows-x86_64/1.0.0/nsis"},
      {"https://h/%7b%7btarget%7d%7d", "https://h/windows"},
      {"https://h/{{target}}{{target}}", "https://h/windowswindows"},
      {"https://h/{{unknown}}/{{TARGET}}/{target}", "https://h/{{unknown}}/{{TARGET}}/{target}"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(substituteTemplateVariables(c.address, values), c.expected) << c.address;
}

// The version value is itself a placeholder; a second pass over the result would give "/windows"
// instead.
TEST(TemplateVariables, ReplacedValuesAreNotScannedAgain) {
  const TemplateValues values{"{{target}}", "windows", "x86_64", "unknown"};
  EXPECT_EQ(substituteTemplateVariables("/{{current_version}}", values), "/{{target}}");
}

}  // namespace
}  // namespace kezo::update
