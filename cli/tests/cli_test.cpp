// kezo-cli end to end: most cases run the commands in-process on real files; a few run the built
// program to check what only a process shows (exit status, bytes on stdout, stderr).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "arguments.h"
#include "commands.h"
#include "kezo/demo.h"
#include "kezo/json.h"
#include "log_reading.h"

namespace kezo::cli {
namespace {

namespace fs = std::filesystem;

struct CliRun {
  int status;
  std::string out;
  std::string err;
};

CliRun run(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  int status = runCli(args, out, err);
  return {status, out.str(), err.str()};
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

size_t countLines(const std::string& text) {
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

class CliFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    dir_ = fs::temp_directory_path() /
           ("kezo-cli-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string write(const std::string& name, const std::string& text) {
    fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  std::string demoLog() { return write("demo.txt", generateDemoLog()); }

  fs::path dir_;
};

TEST_F(CliFiles, ChatOfTheDemoFightIsTheFourKnownLines) {
  CliRun chat = run({"chat", demoLog()});
  EXPECT_EQ(chat.status, EXIT_OK) << chat.err;
  EXPECT_EQ(
      chat.out,
      "Kezo Rezov | Vorrkh the Unbroken @ Hollow Spire 8 Player Master | 3:00 | wipe, pull 1\n"
      "DPS: 1. Vexa Morn 18.1k  2. Tarrik Sol 17.4k  3. Oona Fel 16.0k  4. Dax Kerrin 7,587  "
      "5. Mira Quell 1,813  6. Sefi Dorne 1,463\n"
      "HPS: 1. Mira Quell 11.7k  2. Sefi Dorne 10.6k\n"
      "Deaths: Oona Fel\n");
  EXPECT_EQ(chat.err, "");

  CliRun limited = run({"chat", demoLog(), "--limit", "2"});
  EXPECT_NE(limited.out.find("DPS: 1. Vexa Morn 18.1k  2. Tarrik Sol 17.4k\n"), std::string::npos)
      << limited.out;
}

TEST_F(CliFiles, FightIndexCountsFromEitherEnd) {
  // Two fights: the demo log twice, the second an hour later.
  DemoOptions later;
  later.startClock = "22:30:00";
  later.bossName = "Second Boss";
  std::string path = write("two.txt", generateDemoLog() + generateDemoLog(later));

  struct Case {
    std::vector<std::string> extra;
    const char* bossInTitle;
  };
  const Case cases[] = {{{}, "Second Boss"},
                        {{"--index", "-1"}, "Second Boss"},
                        {{"--index=1"}, "Second Boss"},
                        {{"--index", "0"}, "Vorrkh the Unbroken"},
                        {{"--index", "-2"}, "Vorrkh the Unbroken"}};
  for (const Case& c : cases) {
    std::vector<std::string> args = {"chat", path};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    CliRun chat = run(args);
    EXPECT_EQ(chat.status, EXIT_OK) << chat.err;
    EXPECT_EQ(chat.out.rfind(std::string("Kezo Rezov | ") + c.bossInTitle, 0), 0u) << chat.out;
  }

  for (const char* index : {"2", "-3"}) {
    CliRun csv = run({"csv", path, "--index", index});
    EXPECT_EQ(csv.status, EXIT_FAILED);
    EXPECT_EQ(csv.out, "");
    EXPECT_NE(csv.err.find("holds 2 fights"), std::string::npos) << csv.err;
  }
}

TEST_F(CliFiles, CsvOfTheDemoFight) {
  CliRun csv = run({"csv", demoLog()});
  ASSERT_EQ(csv.status, EXIT_OK) << csv.err;
  EXPECT_EQ(csv.out.rfind("Name,Type,Damage,DPS,Healing,HPS,Overheal %,Damage taken,DTPS,Threat,"
                          "TPS,Crit %,Deaths\r\nVexa Morn,player,",
                          0),
            0u)
      << csv.out;
  EXPECT_EQ(countLines(csv.out), 7u);
  EXPECT_TRUE(csv.out.ends_with("\r\n"));
}

TEST_F(CliFiles, ALogWithoutFightsIsAFailureForOneFight) {
  std::string path = write("quiet.txt", "not a combat line\n");
  for (const char* command : {"csv", "chat"}) {
    CliRun result = run({command, path});
    EXPECT_EQ(result.status, EXIT_FAILED);
    EXPECT_NE(result.err.find("quiet.txt holds no fights"), std::string::npos) << result.err;
  }
  CliRun parse = run({"parse", "--json", path});
  EXPECT_EQ(parse.status, EXIT_OK);
  EXPECT_EQ(parse.out, "[]\n");
}

// The file is read in line-aligned chunks, as the window's Open does: a last line that has no
// line feed yet is not read.
TEST_F(CliFiles, ALastLineWithoutLineFeedIsNotRead) {
  std::string text = generateDemoLog();
  text.pop_back();
  CliRun summary = run({"summary", write("cut.txt", text)});
  ASSERT_EQ(summary.status, EXIT_OK) << summary.err;
  EXPECT_NE(summary.out.find("2465 lines read, 0 lines skipped"), std::string::npos) << summary.out;
}

TEST_F(CliFiles, SummaryListsEveryFightWithItsTopRows) {
  CliRun summary = run({"summary", demoLog()});
  ASSERT_EQ(summary.status, EXIT_OK) << summary.err;
  EXPECT_EQ(summary.out.rfind("demo.txt: 1 fight, owner Vexa Morn, 2466 lines read", 0), 0u)
      << summary.out;
  EXPECT_NE(summary.out.find(
                "[0] Vorrkh the Unbroken (boss) @ Hollow Spire 8 Player Master | 21:14:03 | 3:00"),
            std::string::npos)
      << summary.out;
  EXPECT_NE(summary.out.find("Vexa Morn    3.25M  18.1k"), std::string::npos) << summary.out;
}

TEST_F(CliFiles, SummaryTellsKillOrWipeAndNumbersThePulls) {
  std::string twoPulls = generateDemoLog();
  DemoOptions later;
  later.startClock = "22:00:00";
  twoPulls += generateDemoLog(later);
  CliRun summary = run({"summary", write("pulls.txt", twoPulls)});
  ASSERT_EQ(summary.status, EXIT_OK) << summary.err;
  EXPECT_NE(summary.out.find("[0] Vorrkh the Unbroken (boss) @ Hollow Spire 8 Player Master | "
                             "21:14:03 | 3:00 | wipe, pull 1\n"),
            std::string::npos)
      << summary.out;
  EXPECT_NE(summary.out.find("[1] Vorrkh the Unbroken (boss) @ Hollow Spire 8 Player Master | "
                             "22:00:00 | 3:00 | wipe, pull 2\n"),
            std::string::npos)
      << summary.out;
}

TEST_F(CliFiles, UnreadableFilesFail) {
  const std::string missing = (dir_ / "missing.txt").string();
  const std::string folder = dir_.string();
  for (const std::string& path : {missing, folder}) {
    for (std::vector<std::string> args : {std::vector<std::string>{"parse", "--json", path},
                                          {"summary", path},
                                          {"csv", path},
                                          {"chat", path}}) {
      CliRun result = run(args);
      EXPECT_EQ(result.status, EXIT_FAILED) << args[0] << " " << path;
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err.rfind("kezo-cli: cannot read " + path + ": ", 0), 0u) << result.err;
    }
  }
}

TEST(CliDemo, WritesTheGeneratedLogByteForByte) {
  CliRun plain = run({"demo"});
  ASSERT_EQ(plain.status, EXIT_OK);
  EXPECT_EQ(plain.out, generateDemoLog());

  struct Case {
    std::vector<std::string> args;
    size_t lines;
  };
  const Case cases[] = {{{"demo", "--seconds", "150"}, 2058},
                        {{"demo", "--seconds=140"}, 1922},
                        {{"demo", "--seconds", "0"}, 6},
                        {{"demo", "--seed", "7", "--boss-hp", "5000000"}, 2466}};
  for (const Case& c : cases) {
    CliRun demo = run(c.args);
    EXPECT_EQ(demo.status, EXIT_OK) << demo.err;
    EXPECT_EQ(countLines(demo.out), c.lines) << c.args[1];
  }

  DemoOptions options;
  options.seconds = 30;
  options.seed = 42.7;
  options.bossName = "Training Dummy";
  options.bossHp = 1234567;
  options.startClock = "23:59:50";
  CliRun custom = run({"demo", "--seconds", "30", "--seed", "42.7", "--boss-name", "Training Dummy",
                       "--boss-hp", "1234567", "--start-clock", "23:59:50"});
  EXPECT_EQ(custom.status, EXIT_OK);
  EXPECT_EQ(custom.out, generateDemoLog(options));
  EXPECT_NE(custom.out.find("[Training Dummy {"), std::string::npos);
  EXPECT_NE(custom.out.find("/1234567)]"), std::string::npos);
  EXPECT_NE(custom.out.find("\n[00:00:00."), std::string::npos);  // wrapped past midnight
}

TEST(CliArguments, BadCommandLinesAreRefusedWithAReason) {
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  };
  const Case cases[] = {
      {{}, "no command given"},
      {{"pars", "x.txt"}, "unknown command \"pars\""},
      {{"parse", "x.txt"}, "give --json"},
      {{"parse", "--json"}, "parse needs a log file"},
      {{"summary", "a.txt", "b.txt"}, "unexpected argument \"b.txt\""},
      {{"summary", "--verbose", "a.txt"}, "unknown option \"--verbose\""},
      {{"summary", "--index", "1", "a.txt"}, "--index does not apply to summary"},
      {{"csv", "a.txt", "--index"}, "--index needs a value"},
      {{"csv", "a.txt", "--index", "last"}, "--index needs a whole number"},
      {{"csv", "a.txt", "--index", "1.5"}, "--index needs a whole number"},
      {{"csv", "a.txt", "--index", "99999999999999999999"}, "--index needs a whole number"},
      {{"chat", "a.txt", "--limit", "0"}, "--limit needs a whole number of at least 1"},
      {{"chat", "a.txt", "--limit", "3", "--limit", "4"}, "--limit is given twice"},
      {{"demo", "--seconds", "-1"}, "--seconds needs a number of at least 0"},
      {{"demo", "--seconds", "nan"}, "--seconds needs a number"},
      {{"demo", "--seed", "0x10"}, "--seed needs a number"},
      {{"demo", "--boss-hp", "1e999"}, "--boss-hp needs a number"},
      {{"demo", "--boss-name", "A]B"}, "--boss-name must not contain"},
      {{"demo", "--start-clock", "25:00:00"}, "--start-clock needs a time of day"},
      {{"demo", "--start-clock", "9:5:00"}, "--start-clock needs a time of day"},
      {{"demo", "--json"}, "--json does not apply to demo"},
      {{"demo", "extra"}, "unexpected argument \"extra\""},
      {{"logs", "--json=yes"}, "--json takes no value"},
      {{"logs", "a", "b"}, "unexpected argument \"b\""},
  };
  for (const Case& c : cases) {
    CliRun result = run(c.args);
    std::string shown = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(result.status, EXIT_BAD_USAGE) << shown;
    EXPECT_EQ(result.out, "") << shown;
    EXPECT_EQ(result.err.rfind(std::string("kezo-cli: "), 0), 0u) << result.err;
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
  }
}

TEST(CliArguments, AcceptedForms) {
  struct Case {
    std::vector<std::string> args;
    Command command;
    std::string file;
    int64_t index;
  };
  const Case cases[] = {
      {{"csv", "--index", "-2", "a.txt"}, Command::Csv, "a.txt", -2},
      {{"csv", "a.txt", "--index=3"}, Command::Csv, "a.txt", 3},
      {{"chat", "--", "--odd name.txt"}, Command::Chat, "--odd name.txt", -1},
      {{"chat", "-"}, Command::Chat, "-", -1},
  };
  for (const Case& c : cases) {
    auto parsed = parseArguments(c.args);
    ASSERT_TRUE(std::holds_alternative<Request>(parsed)) << std::get<UsageError>(parsed).message;
    const Request& request = std::get<Request>(parsed);
    EXPECT_EQ(request.command, c.command);
    EXPECT_EQ(request.file, c.file);
    EXPECT_EQ(request.index, c.index);
  }
}

TEST(CliArguments, HelpForEveryCommand) {
  CliRun overview = run({"--help"});
  EXPECT_EQ(overview.status, EXIT_OK);
  EXPECT_EQ(overview.out.rfind("Usage: kezo-cli COMMAND", 0), 0u);
  for (const char* command : {"parse", "summary", "csv", "chat", "demo", "logs"}) {
    CliRun help = run({command, "--help"});
    EXPECT_EQ(help.status, EXIT_OK);
    EXPECT_EQ(help.out.rfind(std::string("Usage: kezo-cli ") + command, 0), 0u) << help.out;
    EXPECT_NE(overview.out.find(std::string("  ") + command), std::string::npos) << command;
  }
}

TEST_F(CliFiles, LogsListsOnlyCombatLogs) {
  write("combat_2024-01-05_21_14_03_000000.txt", "x\n");
  write("notes.txt", "x\n");
  CliRun json = run({"logs", "--json", dir_.string()});
  ASSERT_EQ(json.status, EXIT_OK) << json.err;
  std::optional<JsonValue> listed = parseJson(json.out);
  ASSERT_TRUE(listed && listed->type == JsonValue::Type::Array) << json.out;
  ASSERT_EQ(listed->items.size(), 1u);
  const JsonValue* name = listed->items[0].find("name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text, "combat_2024-01-05_21_14_03_000000.txt");
  EXPECT_TRUE(json.out.ends_with("]\n"));

  CliRun people = run({"logs", dir_.string()});
  EXPECT_EQ(people.status, EXIT_OK);
  EXPECT_NE(people.out.find("combat_2024-01-05_21_14_03_000000.txt"), std::string::npos);
  EXPECT_EQ(people.out.find("notes.txt"), std::string::npos);

  CliRun missing = run({"logs", "--json", (dir_ / "nowhere").string()});
  EXPECT_EQ(missing.status, EXIT_OK);
  EXPECT_EQ(missing.out, "[]\n");
}

// Real logs of the older game format: every fight comes out as JSON that reads back.
TEST(CliCorpus, ParseJsonOfRealLogs) {
  size_t files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(KEZO_CORPUS_DIR)) {
    if (entry.path().extension() != ".txt" ||
        !entry.path().filename().string().starts_with("combat_")) {
      continue;
    }
    ++files;
    std::string path = entry.path().string();
    CliRun parse = run({"parse", "--json", path});
    ASSERT_EQ(parse.status, EXIT_OK) << path << ": " << parse.err;
    std::optional<std::vector<StoredFight>> fights = storedFightsFromJson(parse.out);
    ASSERT_TRUE(fights.has_value()) << path;
    auto opened = openLogFile(path);
    ASSERT_EQ(opened.index(), 0u);
    EXPECT_EQ(fights->size(), std::get<OpenedLog>(opened).session.fights().size()) << path;
    for (const StoredFight& fight : *fights) {
      EXPECT_EQ(fight.source, entry.path().filename().string());
      EXPECT_FALSE(fight.live);
    }
  }
  EXPECT_GT(files, 0u);
}

// The built program itself: exit status, stdout bytes and stderr.
struct ProcessRun {
  int status;
  std::string out;
  std::string err;
};

ProcessRun runProgram(const std::string& arguments) {
  static std::atomic<int> counter{0};
  fs::path base = fs::temp_directory_path() /
                  ("kezo-cli-run-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::string command = std::string("'") + KEZO_CLI_PATH + "' " + arguments + " >'" +
                        base.string() + ".out' 2>'" + base.string() + ".err'";
  int raw = std::system(command.c_str());
  ProcessRun result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(base.string() + ".out"),
                    readFile(base.string() + ".err")};
  fs::remove(base.string() + ".out");
  fs::remove(base.string() + ".err");
  return result;
}

TEST(CliProgram, ExitStatusAndStreams) {
  ProcessRun demo = runProgram("demo");
  EXPECT_EQ(demo.status, 0);
  EXPECT_EQ(demo.out, generateDemoLog());
  EXPECT_EQ(demo.err, "");

  ProcessRun bad = runProgram("demo --seconds soon");
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_NE(bad.err.find("--seconds needs a number"), std::string::npos) << bad.err;

  ProcessRun none = runProgram("");
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("kezo-cli --help"), std::string::npos) << none.err;

  ProcessRun missing = runProgram("chat /nonexistent/kezo/combat_x.txt");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot read /nonexistent/kezo/combat_x.txt"), std::string::npos)
      << missing.err;
}

}  // namespace
}  // namespace kezo::cli
