/*
 * Pins the permission table from two sides: the number and repetition of its grants, and sample
 * answers from isAllowed. Adding or removing a distinct grant changes the count in the first test,
 * so such a change to the table has to be made there too.
 */
#include "kezo/shell/permissions.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace kezo::shell {
namespace {

TEST(PermissionSet, Grants110DistinctOperationsWithOnlyEventsAndIsVisibleGrantedTwice) {
  std::map<std::pair<std::string, std::string>, int> grants;
  for (const Permission& p : permissionTable()) {
    for (std::string_view op : p.operations) {
      // Keyed by facility and operation together, so a pair listed in several table rows is one
      // map entry with a higher count. The map's size is therefore the number of distinct grants.
      ++grants[{std::string(p.facility), std::string(op)}];
    }
  }
  EXPECT_EQ(grants.size(), 110u);
  std::set<std::string> twice;
  for (const auto& [key, count] : grants) {
    if (count > 1) twice.insert(key.first + "|" + key.second);
  }
  // Comparing whole sets fails on a new duplicate as well as on an expected one that has gone.
  EXPECT_EQ(twice, (std::set<std::string>{"event|emit", "event|emit_to", "event|listen",
                                          "event|unlisten", "window|is_visible"}));
}

TEST(PermissionSet, AllowsWhatThePagesUseAndNothingDangerous) {
  struct Case {
    std::string_view facility, op;
    bool allowed;
  };
  // The refused operations matter as much as the allowed ones: "window" may be hidden but not
  // closed, so a grant for a facility never covers all its operations.
  const Case cases[] = {
      {"app", "version", true},
      {"dialog", "open", true},
      {"dialog", "save", true},
      {"dialog", "message", false},
      {"dialog", "ask", false},
      {"event", "emit_to", true},
      {"event", "listen", true},
      {"window", "get_all_windows", true},
      {"window", "is_visible", true},
      {"window", "show", true},
      {"window", "hide", true},
      {"window", "set_ignore_cursor_events", true},
      {"window", "start_dragging", true},
      {"window", "toggle_maximize", true},
      {"window", "close", false},
      {"window", "destroy", false},
      {"window", "set_size", false},
      {"window", "create", false},
      {"process", "restart", true},
      {"process", "exit", false},
      {"updater", "check", true},
      {"updater", "download_and_install", true},
      {"fs", "read_file", false},
      {"shell", "open", false},
      {"dialog", "", false},
      {"", "open", false},
      // Names are exact: no case folding, no prefixes.
      {"Dialog", "open", false},
      {"dialog", "open ", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isAllowed(c.facility, c.op), c.allowed) << c.facility << "|" << c.op;
  }
}

}  // namespace
}  // namespace kezo::shell
