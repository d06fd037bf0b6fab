/*
 * Reads the test settings through a lookup function passed in, and leaves them at their defaults
 * unless the main variable is exactly "1".
 */
#include "kezo/shell/test_hooks.h"

namespace kezo::shell {

TestHooks testHooksFrom(const std::function<const char*(const char* name)>& lookup) {
  TestHooks hooks;
  const char* on = lookup(std::string(kTestHooksVariable).c_str());
  if (!on || std::string_view(on) != "1") return hooks;
  hooks.enabled = true;
  if (const char* pages = lookup("KEZO_TEST_PAGES")) hooks.pages = pages;
  const char* separate = lookup("KEZO_TEST_SEPARATE_PROCESSES");
  // Unset, empty and "0" mean no; other text means yes.
  hooks.separateProcesses = separate && *separate && std::string_view(separate) != "0";
  return hooks;
}

}  // namespace kezo::shell
