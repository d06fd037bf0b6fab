// kezo-cli end to end: most cases run the commands in-process on real files; a few run the built
// program to check what only a process shows (exit status, bytes on stdout, stderr).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "arguments.h"
#include "commands.h"
#include "kezo/demo.h"
#include "kezo/json.h"
#include "kezo/summary.h"
#include "log_reading.h"

namespace kezo::cli {
namespace {

namespace fs = std::filesystem;

struct CliRun {
  int status;
  std::string out;
  std::string err;
};

// Runs a command inside the test process, with string streams in place of stdout and stderr. The
// default console counts as no terminal, so control characters stay as they are unless a test
// passes a Console of its own.
CliRun run(const std::vector<std::string>& args, const Console& console = {}) {
  std::ostringstream out;
  std::ostringstream err;
  int status = runCli(args, out, err, console);
  return {status, out.str(), err.str()};
}

// The first match of pattern in text with its first group replaced.
std::string replaceFirst(const std::string& text, const std::string& pattern,
                         const std::string& replacement) {
  // The pattern must have a group, since only group 1 is replaced: with \((\d+)\) and "x", "a(12)"
  // becomes "a(x)". Text without a match comes back unchanged, so a caller has to check that
  // something was replaced.
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(pattern))) return text;
  size_t at = static_cast<size_t>(match.position(1));
  return text.substr(0, at) + replacement + text.substr(at + static_cast<size_t>(match.length(1)));
}

std::string readFile(const fs::path& path) {
  // Binary mode keeps each CR LF as it was written. A file that cannot be opened reads as empty
  // text.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Counts line feeds, so text after the last one is not a line: "a\nb" gives 1.
size_t countLines(const std::string& text) {
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

// The built program itself: exit status, stdout bytes and stderr.
struct ProcessRun {
  // The exit status, or -1 when the shell did not exit normally, for instance because a signal
  // ended it.
  int status;
  std::string out;
  std::string err;
};

// A shell command line, its standard output and error caught in files.
ProcessRun runCommand(const std::string& commandLine) {
  static std::atomic<int> counter{0};
  // The process id keeps test programs that run side by side apart, and the counter keeps the
  // calls within one of them apart.
  fs::path base = fs::temp_directory_path() /
                  ("kezo-cli-run-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // The braces group the whole command line, so that a pipeline's error output is caught from each
  // of its parts. The shell needs the semicolon before the closing brace.
  std::string command =
      "{ " + commandLine + "; } >'" + base.string() + ".out' 2>'" + base.string() + ".err'";
  // std::system returns a wait status, not the exit status; on Linux a program that exits with 2
  // gives 512 here, which WEXITSTATUS turns back into 2.
  int raw = std::system(command.c_str());
  ProcessRun result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(base.string() + ".out"),
                    readFile(base.string() + ".err")};
  fs::remove(base.string() + ".out");
  fs::remove(base.string() + ".err");
  return result;
}

// The arguments are shell text: a caller quotes its own paths and may add a redirection or a pipe.
// With a pipe, the status is that of the last program in it, and the time limit covers only
// kezo-cli.
ProcessRun runProgram(const std::string& arguments) {
  // A time limit, so that a read that would wait for ever fails the test instead of hanging it.
  return runCommand(std::string("timeout 60 '") + KEZO_CLI_PATH + "' " + arguments);
}

// Gives each test an empty folder of its own for the files it makes, so that tests can use the
// same file names without meeting each other's logs.
class CliFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    dir_ = fs::temp_directory_path() /
           ("kezo-cli-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // With an error code, a folder that cannot be removed raises no exception, so clean-up does
    // not fail a test that passed.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string write(const std::string& name, const std::string& text) {
    fs::path path = dir_ / name;
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before a command opens it. A name with folders in it needs those folders made first.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  // The name carries no date, so a summary of this file shows the start as a time of day only.
  std::string demoLog() { return write("demo.txt", generateDemoLog()); }

  fs::path dir_;
};

// The whole output is compared, which pins the order of the names and the number format too: here
// 10,000 and more is shortened, as in 10.6k, while 7,587 is written out.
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
  // The line feed right after the second name is what proves that the list ends there.
  EXPECT_NE(limited.out.find("DPS: 1. Vexa Morn 18.1k  2. Tarrik Sol 17.4k\n"), std::string::npos)
      << limited.out;
}

TEST_F(CliFiles, FightIndexCountsFromEitherEnd) {
  // Two fights: the demo log twice, the second an hour later.
  DemoOptions later;
  // The demo starts at 21:14:03 by default, so this clock sets the second fight after the first
  // one. The other boss name tells them apart in the title.
  later.startClock = "22:30:00";
  later.bossName = "Second Boss";
  std::string path = write("two.txt", generateDemoLog() + generateDemoLog(later));

  struct Case {
    std::vector<std::string> extra;
    const char* bossInTitle;
  };
  // With two fights the valid indexes are 0 and 1 from the front and -1 and -2 from the back.
  // Without --index the last fight is taken.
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
    // rfind with position 0 can match only at the very start, so a result of 0 means that the text
    // begins with this. The same test is used throughout these cases.
    EXPECT_EQ(chat.out.rfind(std::string("Kezo Rezov | ") + c.bossInTitle, 0), 0u) << chat.out;
  }

  // The first index past each end: 0 to 1 and -2 to -1 are in range. The message tells how many
  // fights there are.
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
  // One literal spans the end of the heading and the start of the first row, so it also checks the
  // CR LF between them.
  EXPECT_EQ(csv.out.rfind("Name,Type,Damage,DPS,Healing,HPS,Overheal %,Damage taken,DTPS,Threat,"
                          "TPS,Crit %,Deaths\r\nVexa Morn,player,",
                          0),
            0u)
      << csv.out;
  // One heading and six players, the same six that the DPS line of the chat text names.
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
  // A list of fights can be empty, so parse succeeds where csv and chat, which need one fight,
  // fail.
  CliRun parse = run({"parse", "--json", path});
  EXPECT_EQ(parse.status, EXIT_OK);
  EXPECT_EQ(parse.out, "[]\n");
}

// The file is read in line-aligned chunks, as the window's Open does: a last line that has no
// line feed yet is not read.
TEST_F(CliFiles, ALastLineWithoutLineFeedIsNotRead) {
  std::string text = generateDemoLog();
  // Takes off the final line feed. The demo's 2466 lines then count as 2465, and the open line is
  // not counted as skipped either.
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
  // The four spaces are one that pads the name to 10 characters, two between the columns, and one
  // that sets 3.25M to the right under the six letters of "Damage".
  EXPECT_NE(summary.out.find("Vexa Morn    3.25M  18.1k"), std::string::npos) << summary.out;
}

TEST_F(CliFiles, SummaryTellsKillOrWipeAndNumbersThePulls) {
  std::string twoPulls = generateDemoLog();
  DemoOptions later;
  // The same boss at a later time, in the same file: the second fight must become pull 2 instead
  // of starting at 1 again.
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
  // refuseIfNotRegular lets both of these through, since it refuses only pipes, devices and
  // sockets. The reason in the message therefore comes from the reader.
  for (const std::string& path : {missing, folder}) {
    // The first element spells out its type because the others are bare braces, from which the
    // loop could not deduce one.
    for (std::vector<std::string> args : {std::vector<std::string>{"parse", "--json", path},
                                          {"summary", path},
                                          {"csv", path},
                                          {"chat", path}}) {
      CliRun result = run(args);
      EXPECT_EQ(result.status, EXIT_FAILED) << args[0] << " " << path;
      // Even parse, which writes while it reads, leaves nothing behind here, because its opening
      // bracket comes with the first fight.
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
  // The expected line counts depend on the length of the fight: a different seed and boss health
  // leave 2466, and a fight of 0 seconds still has 6 lines. Both spellings, with a space and with
  // "=", are used.
  const Case cases[] = {{{"demo", "--seconds", "150"}, 2058},
                        {{"demo", "--seconds=140"}, 1922},
                        {{"demo", "--seconds", "0"}, 6},
                        {{"demo", "--seed", "7", "--boss-hp", "5000000"}, 2466}};
  for (const Case& c : cases) {
    CliRun demo = run(c.args);
    EXPECT_EQ(demo.status, EXIT_OK) << demo.err;
    EXPECT_EQ(countLines(demo.out), c.lines) << c.args[1];
  }

  // The same values as on the command line below, set directly, so that equal output shows each
  // option reaching its own field. The fraction in the seed must survive too.
  DemoOptions options;
  options.seconds = 30;
  options.seed = 42.7;
  options.bossName = "Training Dummy";
  options.bossHp = 1234567;
  // Ten seconds before midnight, in a fight of 30 seconds, so the clock has to wrap to 00:00:00 on
  // the way.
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
  // Each reason is looked for as a part of the message. Several values sit just outside a limit:
  // 1000001 is one over the largest length, 99999999999999999999 does not fit in 64 bits, and
  // 1e999 is beyond a double.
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
      {{"demo", "--seconds", "1000001"}, "--seconds must be at most 1000000"},
      {{"demo", "--seconds", "1e9"}, "--seconds must be at most 1000000, not \"1e9\""},
      {{"demo", "--seconds", "1e999"}, "--seconds needs a number"},
      {{"demo", "--seed", "0x10"}, "--seed needs a number"},
      {{"demo", "--boss-hp", "1e999"}, "--boss-hp needs a number"},
      {{"demo", "--boss-name", "A]B"}, "--boss-name must not contain"},
      {{"demo", "--start-clock", "25:00:00"}, "--start-clock needs a time of day"},
      {{"demo", "--start-clock", "9:5:00"}, "--start-clock needs a time of day"},
      {{"demo", "--json"}, "--json does not apply to demo"},
      {{"demo", "extra"}, "unexpected argument \"extra\""},
      {{"logs", "--json=yes"}, "--json takes no value"},
      {{"logs", "a", "b"}, "unexpected argument \"b\""},
      {{"-V", "summary"}, "unexpected argument \"summary\""},
  };
  for (const Case& c : cases) {
    CliRun result = run(c.args);
    // The first case has no arguments at all, so args[0] may not be read for it.
    std::string shown = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(result.status, EXIT_BAD_USAGE) << shown;
    // A script that reads stdout must not take a usage error for data.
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
  // Covers what a parser could take for an option: -2 as the value of --index, a name after "--"
  // that begins with dashes, and a lone "-" as the file. Where no index is given, -1 is expected,
  // the last fight.
  const Case cases[] = {
      {{"csv", "--index", "-2", "a.txt"}, Command::Csv, "a.txt", -2},
      {{"csv", "a.txt", "--index=3"}, Command::Csv, "a.txt", 3},
      {{"chat", "--", "--odd name.txt"}, Command::Chat, "--odd name.txt", -1},
      {{"chat", "-"}, Command::Chat, "-", -1},
  };
  for (const Case& c : cases) {
    auto parsed = parseArguments(c.args);
    // The streamed message is evaluated only when the assertion fails; on success
    // std::get<UsageError> would throw.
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
    // Each command must also have its own indented entry in the general help.
    EXPECT_NE(overview.out.find(std::string("  ") + command), std::string::npos) << command;
  }
}

TEST_F(CliFiles, LogsListsOnlyCombatLogs) {
  // Only this name has the form of a combat log; notes.txt beside it must be left out although it
  // is a text file in the same folder.
  write("combat_2024-01-05_21_14_03_000000.txt", "x\n");
  write("notes.txt", "x\n");
  CliRun json = run({"logs", "--json", dir_.string()});
  ASSERT_EQ(json.status, EXIT_OK) << json.err;
  std::optional<JsonValue> listed = parseJson(json.out);
  ASSERT_TRUE(listed && listed->type == JsonValue::Type::Array) << json.out;
  // Stops the test here on a wrong count, because the next line reads element 0.
  ASSERT_EQ(listed->items.size(), 1u);
  const JsonValue* name = listed->items[0].find("name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text, "combat_2024-01-05_21_14_03_000000.txt");
  EXPECT_TRUE(json.out.ends_with("]\n"));

  CliRun people = run({"logs", dir_.string()});
  EXPECT_EQ(people.status, EXIT_OK);
  EXPECT_NE(people.out.find("combat_2024-01-05_21_14_03_000000.txt"), std::string::npos);
  EXPECT_EQ(people.out.find("notes.txt"), std::string::npos);

  // With --json a missing folder is an empty list and a success; the form for people reports it as
  // a failure.
  CliRun missing = run({"logs", "--json", (dir_ / "nowhere").string()});
  EXPECT_EQ(missing.status, EXIT_OK);
  EXPECT_EQ(missing.out, "[]\n");
}

// A number too large for a double reads as no number at its place, in every field: parse,
// summary and chat come out exactly as for the same log with text there, never as null,
// "Infinity" or "NaN".
TEST_F(CliFiles, NumbersTooLargeForADoubleReadAsNoNumber) {
  // A 1 followed by 400 zeros. The largest double is about 1.8 times 10 to the 308th, so this
  // cannot be held as a finite number.
  const std::string huge = "1" + std::string(400, '0');
  const std::string demo = generateDemoLog();
  struct Case {
    const char* field;
    const char* pattern;  // its first group is the number
  };
  const Case cases[] = {
      {"amount", R"(\] \((\d+)\*? energy)"}, {"effective", R"(~(\d+)\) <)"},
      {"absorbed", R"(\((\d+) absorbed)"},   {"threat", R"(<(\d+\.\d)>)"},
      {"health", R"(\|\((\d+)/9800000\))"},
  };
  for (const Case& c : cases) {
    // Two folders let both logs carry the same file name. The name is part of the output, so
    // different names would make the results differ for a reason that has nothing to do with the
    // number.
    fs::create_directories(dir_ / c.field / "huge");
    fs::create_directories(dir_ / c.field / "text");
    const std::string name = "combat_2024-01-05_21_00_00_000000.txt";
    std::string withHuge = replaceFirst(demo, c.pattern, huge);
    // replaceFirst returns the log unchanged when its pattern finds nothing, and the comparison
    // below would then prove nothing. This makes such a pattern fail.
    ASSERT_NE(withHuge, demo) << c.field;
    std::string hugePath = write(std::string(c.field) + "/huge/" + name, withHuge);
    std::string textPath =
        write(std::string(c.field) + "/text/" + name, replaceFirst(demo, c.pattern, "x"));
    for (std::vector<std::string> args :
         {std::vector<std::string>{"parse", "--json"}, {"summary"}, {"chat"}, {"csv"}}) {
      std::vector<std::string> onHuge = args;
      onHuge.push_back(hugePath);
      std::vector<std::string> onText = args;
      onText.push_back(textPath);
      CliRun a = run(onHuge);
      CliRun b = run(onText);
      EXPECT_EQ(a.status, EXIT_OK) << c.field << " " << args[0] << ": " << a.err;
      // Comparing with the text version avoids writing out expected figures: both logs lack a
      // readable number at the same place, so all four commands must print the same for them.
      EXPECT_EQ(a.out, b.out) << c.field << " " << args[0];
      // The last entry is the infinity sign in UTF-8.
      for (const char* bad : {"null", "Infinity", "NaN", "inf", "\xE2\x88\x9E"}) {
        EXPECT_EQ(a.out.find(bad), std::string::npos) << c.field << " " << args[0] << ": " << bad;
      }
    }
  }
}

TEST(CliVersion, NameAndVersion) {
  for (const char* flag : {"--version", "-V"}) {
    CliRun version = run({flag});
    EXPECT_EQ(version.status, EXIT_OK);
    EXPECT_EQ(version.out, std::string("kezo-cli ") + KEZO_VERSION + "\n");
    EXPECT_EQ(version.err, "");
  }
  // Written out on purpose, while the loop above compares with KEZO_VERSION: a new version number
  // has to be entered here as well.
  EXPECT_EQ(run({"--version"}).out, "kezo-cli 1.0.0\n");
  EXPECT_EQ(run({"--version", "extra"}).status, EXIT_BAD_USAGE);
}

// "-" is standard input for every command that takes a file, read in the same pieces and with
// the same decoding as a file: the fights come out byte for byte as from a file named "-".
TEST_F(CliFiles, DashReadsStandardInput) {
  DemoOptions later;
  later.startClock = "23:00:00";
  later.seconds = 1500;       // past one 4 MiB read
  later.bossName = "Zo\xEB";  // not UTF-8: read as ISO 8859-1, as from a file
  std::string text = generateDemoLog() + generateDemoLog(later);
  // This last line has no line feed. File and standard input must both leave it unread, or the
  // outputs would differ.
  text += "[23:59:59.000] [@Vexa Morn#6900000|(0,0,0,0)|(1/1)] [] [] [Event {1}: Cut {2}]";
  // Makes sure the input does not fit in one read, so that feedStream has to cut after a line feed
  // and carry the rest over to the next round.
  ASSERT_GT(text.size(), 4u * 1024 * 1024);
  // The full path has folders in it, so it is not the argument "-" and is read as a file. Its last
  // component is "-" all the same, which gives both readings the same name in their output.
  const std::string dashFile = write("-", text);
  for (std::vector<std::string> args : {std::vector<std::string>{"parse", "--json"},
                                        {"summary"},
                                        {"csv", "--index", "0"},
                                        {"chat"}}) {
    std::vector<std::string> fromFile = args;
    fromFile.push_back(dashFile);
    std::vector<std::string> fromInput = args;
    fromInput.push_back("-");
    // A command uses the stream up, so each one gets a new stream over the same text.
    std::istringstream in(text);
    CliRun file = run(fromFile);
    CliRun input = run(fromInput, Console{&in, false, false});
    EXPECT_EQ(input.status, EXIT_OK) << args[0] << ": " << input.err;
    EXPECT_EQ(input.out, file.out) << args[0];
    EXPECT_EQ(input.err, "");
  }
  // Empty input is no read error: feedStream finds nothing to take, finishes the session and
  // reports success, and only the lack of a fight makes chat fail.
  std::istringstream empty("");
  CliRun none = run({"chat", "-"}, Console{&empty, false, false});
  EXPECT_EQ(none.status, EXIT_FAILED);
  EXPECT_EQ(none.err, "kezo-cli: - holds no fights\n");
}

// A reader over a file that is replaced by a shorter one while it is read: the reads before
// swapAt see `before`, the later ones `after` (and `last` from lastAt on), in pieces the way the
// host's read_from hands them out, which starts a file that is now shorter than the offset over.
struct ChangingFile {
  std::string before;
  std::string after;
  // Reads are counted from 0, so a value of 3 gives three reads of the first text before the
  // change.
  int swapAt = 1;
  std::string last;
  // A negative value means that there is no second change, and `last` is not used.
  int lastAt = -1;
  int reads = 0;

  // The text is chosen anew for each read, by the running number and not by the offset. The
  // counter goes on over both passes, so a second pass keeps seeing the replaced file.
  host::Result<host::ReadView> read(uint64_t offset, host::ReadBuffer& buffer) {
    int index = reads++;
    const std::string& text = lastAt >= 0 && index >= lastAt ? last
                              : index >= swapAt              ? after
                                                             : before;
    // Small pieces make a demo log take many reads, so the change can be set at a chosen point in
    // it.
    const uint64_t piece = 64 * 1024;
    uint64_t size = text.size();
    // An offset past the end starts over from 0, while the size returned is that of the new text.
    // From that size feedFile sees that its offset is too large and reports Shrank.
    uint64_t begin = offset <= size ? offset : 0;
    // At the end the view is empty and its offset equals the one asked for, which feedFile takes
    // as the end of the file.
    if (begin == size) return host::ReadView{{}, size, size};
    std::string chunk = text.substr(begin, std::min(piece, size - begin));
    size_t lineFeed = chunk.rfind('\n');
    size_t taken = lineFeed != std::string::npos ? lineFeed + 1 : 0;
    // The returned view points into the buffer, which the caller keeps; a view of the local chunk
    // would dangle after the return.
    buffer.decoded = chunk.substr(0, taken);
    return host::ReadView{buffer.decoded, begin + taken, size};
  }
  LogInput input() {
    // The reader captures this object, so the object must outlive the input made from it. The path
    // is used for its name and the check before reading; no such file has to exist, since a failed
    // status lookup is not a refusal.
    return LogInput{"combat_2024-01-05_20_00_00_000000.txt", nullptr,
                    [this](const std::string&, uint64_t offset, host::ReadBuffer& buffer,
                           const host::EarlyLines&) { return read(offset, buffer); }};
  }
};

// The names come in the order of the session's fights, so one comparison checks their number and
// their order as well.
std::vector<std::string> bossesOf(const CombatLogSession& session) {
  std::vector<std::string> names;
  for (const Fight& fight : session.fights()) {
    names.push_back(summarize(session, fight, std::nullopt).name);
  }
  return names;
}

TEST(CliChangingFile, AFileThatShrankIsReadAgainFromTheStartOnce) {
  DemoOptions second;
  second.startClock = "22:30:00";
  second.bossName = "Old Second";
  DemoOptions replacement;
  replacement.bossName = "New Boss";
  replacement.seconds = 20;
  const std::string old = generateDemoLog() + generateDemoLog(second);
  const std::string shorter = generateDemoLog(replacement);

  // Three reads of 64 KB bring the offset to about 192 KB. The fourth meets a file of 82 KB, so
  // the pass ends as Shrank and a second one reads the new file from 0.
  ChangingFile once{old, shorter, 3, {}, -1, 0};
  auto opened = openLogFile(once.input());
  ASSERT_TRUE(opened) << opened.error().message;
  // No fight of the old text may be left: the second pass has to feed a new session, not add to
  // the one already begun.
  EXPECT_EQ(bossesOf(opened->session), std::vector<std::string>{"New Boss"});

  // The second pass meets a file shorter again: 164 KB after three reads of 64 KB, then 82 KB.
  ChangingFile twice{old, shorter + shorter, 3, shorter, 6, 0};
  // Read 3 finds 164 KB behind an offset of about 192 KB, which ends the first pass. The second
  // gets to about 128 KB in reads 4 and 5, and read 6 finds 82 KB. There is no third pass, so this
  // is a failure.
  auto failed = openLogFile(twice.input());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, SHRANK_WHILE_READ);

  // parse --json writes fights as they end: it starts over only while it has written none.
  std::vector<std::string> streamed;
  ChangingFile early{old, shorter, 3, {}, -1, 0};
  // No onRestart is given. The change comes while the first fight is still going on, so nothing
  // has been handed over and the second pass is allowed.
  const host::Result<void> restarted =
      streamLogFights(early.input(), [&](const Fight&) { streamed.push_back("fight"); });
  EXPECT_TRUE(restarted) << restarted.error().message;
  // One call in all: the fight of the new file, with none from the abandoned pass.
  EXPECT_EQ(streamed.size(), 1u);

  size_t handed = 0;
  ChangingFile late{old, shorter, 12, {}, -1, 0};  // the first fight is over by then
  const host::Result<void> failure = streamLogFights(late.input(), [&](const Fight&) { ++handed; });
  // error() is asked for only after a failure. A success gives an empty string, which does not
  // match and so fails the test.
  EXPECT_EQ(failure ? "" : failure.error().message, SHRANK_WHILE_READ);
  // The fight from before the change was handed over, and none from the new file may follow it.
  EXPECT_EQ(handed, 1u);

  // summary keeps what it was handed until the end, so it can forget it and start over.
  std::vector<std::string> kept;
  int64_t linesRead = 0;
  StreamHooks hooks;
  // The same change as in the case before, but with this hook the reading may start over. Clearing
  // the list is the caller's part; without it the old fight would stay in front of the new one.
  hooks.onRestart = [&] { kept.clear(); };
  hooks.onFinished = [&](const CombatLogSession& session) { linesRead = session.linesRead(); };
  ChangingFile summarised{old, shorter, 12, {}, -1, 0};
  const host::Result<void> reread = streamLogFights(
      summarised.input(), [&](const Fight& fight) { kept.push_back(summarize(fight).name); },
      hooks);
  EXPECT_TRUE(reread) << reread.error().message;
  EXPECT_EQ(kept, std::vector<std::string>{"New Boss"});
  // The line count must be that of the new file alone, which shows that each pass has a session of
  // its own.
  EXPECT_EQ(linesRead, parseLog(shorter).linesRead());
}

TEST_F(CliFiles, OnlyRegularFilesAreRead) {
  const std::string fifo = (dir_ / "combat_2024-01-05_22_00_00_000000.txt").string();
  // Only the owner can read or write the pipe, and no process opens it for writing. Its name is
  // that of a normal log, so it is the type that gets it refused.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // In a separate process with a time limit: opening a FIFO for reading would wait for ever.
  ProcessRun read = runProgram("summary '" + fifo + "'");
  EXPECT_EQ(read.status, 1);
  EXPECT_EQ(read.out, "");
  EXPECT_EQ(read.err.rfind("kezo-cli: cannot read " + fifo + ": ", 0), 0u) << read.err;
  EXPECT_NE(read.err.find("not a regular file"), std::string::npos) << read.err;
  // /dev/zero opens at once but never ends and never gives a line feed, so it too must be refused
  // before the first read.
  ProcessRun device = runProgram("chat /dev/zero");
  EXPECT_EQ(device.status, 1);
  EXPECT_NE(device.err.find("not a regular file"), std::string::npos) << device.err;
}

TEST_F(CliFiles, LogsOfAMissingFolderIsAnError) {
  const std::string missing = (dir_ / "nowhere").string();
  CliRun people = run({"logs", missing});
  EXPECT_EQ(people.status, EXIT_FAILED);
  EXPECT_EQ(people.out, "");
  // Comparing the whole message also rules out the listing's own line about a folder without logs.
  EXPECT_EQ(people.err, "kezo-cli: cannot list " + missing + ": no such folder\n");

  const std::string file = write("combat_2024-01-05_21_00_00_000000.txt", "x\n");
  CliRun notFolder = run({"logs", file});
  EXPECT_EQ(notFolder.status, EXIT_FAILED);
  EXPECT_EQ(notFolder.err, "kezo-cli: cannot list " + file + ": not a folder\n");

  // The same case once more through the built program, since only a process shows that the failure
  // becomes exit status 1.
  ProcessRun program = runProgram("logs '" + missing + "'");
  EXPECT_EQ(program.status, 1);
  EXPECT_EQ(program.out, "");
  EXPECT_NE(program.err.find("no such folder"), std::string::npos) << program.err;
}

// Names from a log and file names reach a terminal with their control characters written out;
// into a pipe or a file every byte stays.
TEST_F(CliFiles, ControlCharactersAreEscapedOnlyOnATerminal) {
  std::string text = generateDemoLog();
  for (size_t at; (at = text.find("Vexa Morn")) != std::string::npos;) {
    // Each replacement breaks up the nine characters searched for, so the loop ends once none are
    // left. The new name holds ESC [2J, which clears a screen, and C2 9B, the UTF-8 form of the
    // control character U+009B.
    text.replace(at, 9, "Vexa\x1b[2J\xc2\x9bMorn");
  }
  // File names can hold controls too: ESC ]0; starts a sequence that sets the window title, and 07
  // ends it.
  const std::string name = "combat_2024-01-05_21_00_00_000000\x1b]0;x\x07.txt";
  const std::string path = write(name, text);
  const std::string shownName = "combat_2024-01-05_21_00_00_000000\\x1b]0;x\\x07.txt";
  const std::string raw = "Vexa\x1b[2J\xc2\x9bMorn";
  // U+009B takes two bytes in the log but is shown as the single code \x9b, because escapeControls
  // writes the character's number and not its bytes.
  const std::string escaped = "Vexa\\x1b[2J\\x9bMorn";
  struct Case {
    std::vector<std::string> args;
    std::string terminalShows;
  };
  const Case cases[] = {
      {{"summary", path}, escaped},
      {{"summary", path}, shownName},
      {{"chat", path}, escaped},
      {{"csv", path}, escaped},
      {{"logs", dir_.string()}, shownName},
      {{"parse", "--json", path}, "Vexa\\u001b[2J\\x9bMorn"},
  };
  for (const Case& c : cases) {
    CliRun terminal = run(c.args, Console{nullptr, true, true});
    EXPECT_EQ(terminal.status, EXIT_OK) << c.args[0] << terminal.err;
    EXPECT_NE(terminal.out.find(c.terminalShows), std::string::npos)
        << c.args[0] << ": " << terminal.out.substr(0, 300);
    // The escaped name could appear in one place while a raw one slips through in another, so the
    // whole output is searched for both control bytes.
    for (char control : {'\x1b', '\x07'}) {
      EXPECT_EQ(terminal.out.find(control), std::string::npos) << c.args[0];
    }
    EXPECT_EQ(terminal.out.find("\xc2\x9b"), std::string::npos) << c.args[0];
    CliRun piped = run(c.args);
    EXPECT_EQ(piped.status, EXIT_OK);
    bool keepsBytes =
        piped.out.find(raw) != std::string::npos || piped.out.find(name) != std::string::npos;
    // The log's names or the file name must come through unchanged. parse is exempt because JSON
    // escapes ESC wherever the output goes.
    EXPECT_TRUE(keepsBytes || c.args[0] == "parse") << c.args[0];
  }
  // Error messages have a terminal flag of their own. This file does not exist, so its name,
  // ending in an ESC sequence, is printed on stderr.
  CliRun missing = run({"chat", path + "\x1b[0m"}, Console{nullptr, true, true});
  EXPECT_EQ(missing.err.find('\x1b'), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("\\x1b[0m"), std::string::npos) << missing.err;
}

// Real logs of the older game format: every fight comes out as JSON that reads back.
TEST(CliCorpus, ParseJsonOfRealLogs) {
  size_t files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(KEZO_CORPUS_DIR)) {
    // Other files in the folder are passed over; the iterator does not go down into subfolders.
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
    ASSERT_TRUE(opened) << opened.error().message;
    // parse releases its fights as they end, while openLogFile keeps them all. Both ways must find
    // the same number in the same file.
    EXPECT_EQ(fights->size(), opened->session.fights().size()) << path;
    for (const StoredFight& fight : *fights) {
      // The source is the file name without its folders.
      EXPECT_EQ(fight.source, entry.path().filename().string());
      // Also a fight still running at the end of the log must be closed, since the session is
      // finished before the last fights are handed over.
      EXPECT_FALSE(fight.live);
    }
  }
  // Without this, an empty folder would run no checks at all and still pass.
  EXPECT_GT(files, 0u);
}

TEST(CliProgram, ExitStatusAndStreams) {
  ProcessRun demo = runProgram("demo");
  // The statuses are plain numbers in these cases, because scripts depend on the numbers: 0 for
  // success, 1 for a failure, 2 for bad usage.
  EXPECT_EQ(demo.status, 0);
  // Equal bytes also show that the stream changes no line endings on the way out.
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

TEST(CliProgram, CommandLineHabits) {
  ProcessRun version = runProgram("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "kezo-cli 1.0.0\n");
  EXPECT_EQ(runProgram("-V").out, "kezo-cli 1.0.0\n");

  // Refused before a byte is written, never an abort.
  for (const char* seconds : {"1e9", "100000000", "ten"}) {
    ProcessRun absurd = runProgram(std::string("demo --seconds ") + seconds);
    // The first two are over the limit of 1000000 and the third is no number. A program that
    // aborted would leave a different status than 2.
    EXPECT_EQ(absurd.status, 2) << seconds;
    EXPECT_EQ(absurd.out, "") << seconds;
    EXPECT_NE(absurd.err.find("--seconds"), std::string::npos) << absurd.err;
  }
  // A long demo streams: the first lines come out, and a closed pipe ends it.
  ProcessRun head = runProgram("demo --seconds 1000000 | head -c 100000");
  // The status is not checked here, as it would be that of head. That the call returns with
  // exactly this much is the proof that output comes before the log is complete.
  EXPECT_EQ(head.out.size(), 100000u);
  std::string start;
  DemoOptions longest;
  longest.seconds = 1000000;
  streamDemoLog(longest, [&](std::string_view line, int64_t) {
    start += line;
    // Returning false stops the generator, so only the start of the long log is made. The last
    // line can run past 100000, which is why the comparison cuts the text to that length.
    return start.size() < 100000;
  });
  EXPECT_EQ(head.out, start.substr(0, 100000));

  // This test has no fixture, so it names its temporary file by process id and removes it itself.
  const fs::path log = fs::temp_directory_path() / ("kezo-cli-stdin-" + std::to_string(::getpid()));
  std::ofstream(log, std::ios::binary) << generateDemoLog();
  // The shell opens the file as standard input, which a real process must read through "-".
  ProcessRun piped = runProgram("chat - <'" + log.string() + "'");
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out.rfind("Kezo Rezov | Vorrkh the Unbroken", 0), 0u) << piped.out;
  fs::remove(log);
}

// On a real terminal (a pseudo-terminal made by script(1)) a name's ESC is written out; through a
// pipe it stays a byte.
TEST(CliProgram, EscapesControlCharactersOnlyOnATerminal) {
  if (!fs::exists("/usr/bin/script")) GTEST_SKIP() << "script(1) is not installed";
  std::string text = generateDemoLog();
  for (size_t at; (at = text.find("Vexa Morn")) != std::string::npos;) {
    text.replace(at, 9, "Vexa\x1b[2JMorn");
  }
  const fs::path log = fs::temp_directory_path() / ("kezo-cli-esc-" + std::to_string(::getpid()));
  std::ofstream(log, std::ios::binary) << text;
  const std::string args = "chat '" + log.string() + "'";
  // -q keeps script's own messages out, -e passes on the exit status and -c names the command. The
  // record goes to /dev/null, and so does the input, so nothing waits for a key. The single quotes
  // inside the double ones protect the paths in the inner shell.
  const std::string onTerminal =
      std::string("script -qec \"'") + KEZO_CLI_PATH + "' " + args + "\" /dev/null </dev/null";
  ProcessRun terminal = runCommand(onTerminal);
  EXPECT_NE(terminal.out.find("1. Vexa\\x1b[2JMorn"), std::string::npos) << terminal.out;
  // The whole output is searched, since one raw ESC anywhere in it would act on the terminal.
  EXPECT_EQ(terminal.out.find('\x1b'), std::string::npos) << terminal.out;
  // The same command with stdout caught in a file, which is no terminal, so the ESC byte must
  // still be there.
  ProcessRun piped = runProgram(args);
  EXPECT_NE(piped.out.find("1. Vexa\x1b[2JMorn"), std::string::npos) << piped.out;
  fs::remove(log);
}

}  // namespace
}  // namespace kezo::cli
