/*
 * Checks which folders and files the log scope lets a browser reach, using real files and a
 * symbolic link in a temporary tree. The fixture builds a served folder "logs" beside a folder
 * "other" for each test. The tests then ask the scope directly about paths, and last send whole
 * commands through call to see the answers and refusal texts.
 */
#include "kezo/serve/log_scope.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace kezo::serve {
namespace {

namespace fs = std::filesystem;

// The text of a failed answer; empty for a success or no answer.
std::string failureText(const std::optional<shell::Answer>& answer) {
  // Two levels are tested: the optional says whether there was an answer at all, and the answer
  // itself whether it succeeded.
  return answer && !*answer ? answer->error().message : std::string();
}

// Each test gets its own tree, created in SetUp and removed in TearDown, so no test sees another's
// files.
class LogScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name keeps the trees of different tests apart.
    root_ = fs::temp_directory_path() /
            ("kezo-serve-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root_ / "logs");
    fs::create_directories(root_ / "other");
    write(root_ / "logs" / "combat_2025-01-01_12_00_00_000000.txt", "[12:00:00.000] a\n");
    // Lies in the served folder but lacks a combat log's name, so only the name check can refuse
    // it.
    write(root_ / "logs" / "notes.txt", "not a log\n");
    write(root_ / "other" / "combat_2025-01-02_12_00_00_000000.txt", "[12:00:00.000] b\n");
    // Has a combat log's name and sits in the served folder, yet points into "other": it shows
    // that the target's place counts, not the link's.
    fs::create_symlink(root_ / "other" / "combat_2025-01-02_12_00_00_000000.txt",
                       root_ / "logs" / "combat_2025-01-03_12_00_00_000000.txt");
  }
  void TearDown() override { fs::remove_all(root_); }

  static void write(const fs::path& path, const std::string& text) {
    // Binary mode keeps "\n" as one byte on every platform, so the text read back matches exactly.
    // The temporary stream closes the file at the end of the statement.
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string logs() const { return (root_ / "logs").string(); }
  std::string at(const std::string& relative) const { return (root_ / relative).string(); }

  fs::path root_;
};

TEST_F(LogScopeTest, ReadsOnlyCombatLogsDirectlyInTheFolder) {
  const LogScope scope(logs());
  struct Case {
    std::string path;
    bool served;
  };
  // Paths are resolved before they are compared, so detours through "." and ".." pass when they
  // end in the folder. "logs" itself fails because its parent is the root of the tree, and
  // "logs/sub/…" because the file must lie directly in the folder.
  const std::vector<Case> cases = {
      {at("logs/combat_2025-01-01_12_00_00_000000.txt"), true},
      {at("logs/./combat_2025-01-01_12_00_00_000000.txt"), true},
      {at("other/../logs/combat_2025-01-01_12_00_00_000000.txt"), true},
      {at("logs/combat_2025-01-09_12_00_00_000000.txt"), true},  // not written yet
      {at("logs/notes.txt"), false},
      {at("other/combat_2025-01-02_12_00_00_000000.txt"), false},
      {at("logs/../other/combat_2025-01-02_12_00_00_000000.txt"), false},
      {at("logs/combat_2025-01-03_12_00_00_000000.txt"), false},  // a link leading out
      {at("logs"), false},
      {at("logs/sub/combat_2025-01-01_12_00_00_000000.txt"), false},
      {"/etc/passwd", false},
      {"combat_2025-01-01_12_00_00_000000.txt", false},  // relative
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scope.servesFile(c.path), c.served) << c.path;
  }
}

TEST_F(LogScopeTest, ListsOnlyTheFolder) {
  const LogScope scope(logs());
  EXPECT_TRUE(scope.isFolder(logs()));
  // The trailing separator gives the path an empty last element, which the comparison has to drop.
  EXPECT_TRUE(scope.isFolder(logs() + "/"));
  EXPECT_TRUE(scope.isFolder(at("other/../logs")));
  EXPECT_FALSE(scope.isFolder(at("other")));
  EXPECT_FALSE(scope.isFolder(root_.string()));
  // Relative, and refused even though a folder of that name exists in the tree.
  EXPECT_FALSE(scope.isFolder("logs"));
}

TEST_F(LogScopeTest, CommandsAnswerInsideAndRefuseOutsideWithTheReason) {
  const LogScope scope(logs());
  const auto dir = scope.call("default_log_dir", nlohmann::json::object());
  ASSERT_TRUE(dir && *dir) << failureText(dir);
  EXPECT_EQ(dir->value(), logs());

  const auto listed = scope.call("list_logs", {{"dir", logs()}});
  ASSERT_TRUE(listed && *listed) << failureText(listed);
  // The two entries are the real log and the link; notes.txt is left out for its name.
  EXPECT_EQ(listed->value().size(), 2u);  // the link is listed; reading it is refused

  const auto read = scope.call(
      "read_from", {{"path", at("logs/combat_2025-01-01_12_00_00_000000.txt")}, {"offset", 0}});
  ASSERT_TRUE(read && *read) << failureText(read);
  EXPECT_EQ(read->value()["text"], "[12:00:00.000] a\n");

  const auto outside = scope.call("read_from", {{"path", "/etc/passwd"}, {"offset", 0}});
  // The refusal must be an actual answer holding an error; no answer at all is what an unknown
  // command gives, as the last line of this test shows.
  ASSERT_TRUE(outside.has_value());
  EXPECT_FALSE(outside->ok());
  EXPECT_EQ(failureText(outside),
            "the file /etc/passwd is not served: the browser may read only the "
            "combat logs in " +
                logs() +
                " (open other files with Open log…, which reads them in the "
                "browser)");

  const auto otherDir = scope.call("list_logs", {{"dir", at("other")}});
  ASSERT_TRUE(otherDir.has_value());
  EXPECT_FALSE(otherDir->ok());
  EXPECT_NE(failureText(otherDir).find("is not served"), std::string::npos)
      << failureText(otherDir);

  const auto saved = scope.call("save_text", {{"path", at("logs/x.csv")}, {"contents", "x"}});
  ASSERT_TRUE(saved.has_value());
  EXPECT_FALSE(saved->ok());
  // The refusal must also come before anything is written.
  EXPECT_FALSE(fs::exists(root_ / "logs" / "x.csv"));

  // Arguments still get the handler's own checks and texts.
  const auto missing = scope.call("read_from", {{"offset", 0}});
  // With no path to judge, the scope passes the call on, and the message comes from the command
  // handler.
  EXPECT_EQ(failureText(missing), "invalid argument `path` for command `read_from`: missing");
  EXPECT_FALSE(scope.call("no_such_command", nlohmann::json::object()).has_value());
}

}  // namespace
}  // namespace kezo::serve
