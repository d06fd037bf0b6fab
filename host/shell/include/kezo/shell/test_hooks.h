// Hooks that let the end-to-end tests and benchmarks drive the shipped program. They are off
// unless the environment turns them on explicitly with KEZO_TEST_HOOKS=1 (any other value
// leaves them off); the variables that tune them are read only then. On:
//   KEZO_TEST_PAGES=<folder>          serve the pages from this folder instead of the table
//   KEZO_TEST_SEPARATE_PROCESSES=1    give each view its own web process
//   stdout "PID <pid>"                once the windows exist
//   stdout "TITLE <label> <title>"    whenever a page's title changes
//   stdin  "<label> <event> <JSON>"   delivers that event to that page (one per line)
// and the pages' console messages go to stdout, their inspector is enabled.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kezo::shell {

inline constexpr std::string_view kTestHooksVariable = "KEZO_TEST_HOOKS";

struct TestHooks {
  bool enabled = false;
  std::string pages;  // empty: the embedded table
  bool separateProcesses = false;
};

// `lookup` reads one environment variable (nullptr when unset); the program passes
// secure_getenv, so that a privileged start ignores the environment.
TestHooks testHooksFrom(const std::function<const char*(const char* name)>& lookup);

}  // namespace kezo::shell
