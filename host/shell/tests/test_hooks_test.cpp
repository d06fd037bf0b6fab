/*
 * Feeds testHooksFrom made-up environments and checks the settings it returns. The lookup is
 * passed in as a function, so the real process environment is neither read nor changed.
 */
#include "kezo/shell/test_hooks.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace kezo::shell {
namespace {

TEST(TestHooks, OnOnlyWhenTheSwitchIsExactlyOne) {
  struct Case {
    std::string name;
    std::map<std::string, std::string> environment;
    bool enabled;
    std::string pages;
    bool separateProcesses;
  };
  // Sets both tuning variables but not the switch, so a setting that gets through while the hooks
  // are off shows up in the result.
  const std::map<std::string, std::string> tuned = {{"KEZO_TEST_PAGES", "/tmp/pages"},
                                                    {"KEZO_TEST_SEPARATE_PROCESSES", "1"}};
  // Works on a copy, so tuned itself stays without the switch for the "unset" case.
  auto with = [&tuned](const char* value) {
    auto e = tuned;
    e["KEZO_TEST_HOOKS"] = value;
    return e;
  };
  const Case cases[] = {
      {"unset: tuning variables are ignored", tuned, false, "", false},
      {"empty", with(""), false, "", false},
      {"zero", with("0"), false, "", false},
      {"yes", with("yes"), false, "", false},
      {"one and a space", with("1 "), false, "", false},
      {"one", with("1"), true, "/tmp/pages", true},
      {"one, nothing tuned", {{"KEZO_TEST_HOOKS", "1"}}, true, "", false},
      {"one, separate processes off",
       {{"KEZO_TEST_HOOKS", "1"}, {"KEZO_TEST_SEPARATE_PROCESSES", "0"}},
       true,
       "",
       false},
  };
  for (const Case& c : cases) {
    // Absent variables give a null pointer, as with getenv, while set but empty ones give "". The
    // returned pointers belong to c.environment, which outlives the call.
    const TestHooks hooks = testHooksFrom([&c](const char* name) -> const char* {
      const auto it = c.environment.find(name);
      return it == c.environment.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(hooks.enabled, c.enabled) << c.name;
    EXPECT_EQ(hooks.pages, c.pages) << c.name;
    EXPECT_EQ(hooks.separateProcesses, c.separateProcesses) << c.name;
  }
}

}  // namespace
}  // namespace kezo::shell
