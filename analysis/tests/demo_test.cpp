/*
 * Pins the demo log generator down to the byte: its random source, name hash, clock text, option
 * handling, line order and pacing. Most tests generate a whole log, split it into lines and
 * compare known lines or counts, while the streaming test compares hashes of text and due times.
 * The last test closes the loop by parsing generated logs and checking the fight that results.
 * Expected values depend on the exact sequence of random draws, so an added, removed or reordered
 * draw in the generator changes many of them at once.
 */
#include "kezo/demo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "kezo/parser.h"
#include "kezo/session.h"
#include "kezo/summary.h"

namespace kezo {
namespace {

// getline drops the line break and yields no extra entry after a final one, so the size equals the
// number of lines written.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Sets one option and leaves the rest unset, so the generator's defaults apply to them.
DemoOptions withSeconds(double seconds) {
  DemoOptions options;
  options.seconds = seconds;
  return options;
}

DemoOptions withSeed(double seed) {
  DemoOptions options;
  options.seed = seed;
  return options;
}

TEST(DemoRandom, SeedFortyTwoGivesTheKnownFirstDraws) {
  // Each draw advances the state, so these values are checked in sequence; a single wrong step
  // would also spoil the ones after it.
  DemoRandom random(42);
  for (double expected : {0.55432, 0.18348, 0.57059, 0.46016, 0.83556}) {
    EXPECT_DOUBLE_EQ(random.next(), expected);
  }
}

TEST(DemoRandom, SeedIsTruncatedAndWrappedTo32Bits) {
  struct Case {
    double seed;
    uint32_t state;
  };
  // Truncation comes first: -42.7 becomes -42, and 4294967296 - 42 is 4294967254. A seed of
  // 4294967296 wraps to 0 and so ends up as 1, like NaN and infinity.
  const Case cases[] = {
      {42.7, 42},
      {-42.7, 4294967254u},  // truncated toward zero first, then wrapped
      {4294967296.0 + 42, 42},
      {0, 1},  // an all-zero xorshift state would never change
      {4294967296.0, 1},
      {std::numeric_limits<double>::quiet_NaN(), 1},
      {std::numeric_limits<double>::infinity(), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DemoRandom(c.seed).state(), c.state) << "seed " << c.seed;
  }
}

TEST(NameHash, StepsOverUtf16CodeUnits) {
  struct Case {
    const char* text;
    const char* hash;
  };
  // The expected values follow h × 31 + code from a start of 7. For "8m" that is 7 × 31 + 56 =
  // 273, then 273 × 31 + 109 = 8572; the empty name leaves the 7.
  const Case cases[] = {
      {"8m", "900000000008572"},
      {"Hollow Spire", "900000791736899"},
      {"", "900000000000007"},
      {"\xC3\xA9", "900000000000450"},          // é: one step with code 233, not two bytes
      {"\xF0\x9F\x98\x80", "900000000055574"},  // U+1F600: its leading surrogate D83D only
      {"Vorrkh the Unbroken", "900000801507111"},
  };
  for (const Case& c : cases) EXPECT_EQ(nameHash(c.text), c.hash) << c.text;
}

TEST(FormatClock, WrapsIntoOneDay) {
  struct Case {
    int64_t ms;
    const char* text;
  };
  // 76443000 ms is 21 h (75600000) plus 14 min (840000) plus 3 s. Negative times count back from
  // midnight, so -1 is the last millisecond of the day, and whole days drop out in both
  // directions.
  const Case cases[] = {
      {76443000, "21:14:03.000"},
      {-1, "23:59:59.999"},
      {0, "00:00:00.000"},
      {86400000, "00:00:00.000"},
      {86400000 + 3723004, "01:02:03.004"},
      {-86400000 * 3 - 1000, "23:59:59.000"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatClock(c.ms), c.text) << c.ms;
}

TEST(GenerateDemoLog, LineCountsFollowTheLengthOfTheFight) {
  struct Case {
    double seconds;
    size_t lines;
  };
  // Longer fights grow evenly: 140, 150 and 180 seconds give 1922, 2058 and 2466 lines, which is
  // 136 more per ten seconds.
  const Case cases[] = {{180, 2466}, {150, 2058}, {140, 1922}, {1, 19}, {5, 3 + 65 + 6 + 3}};
  for (const Case& c : cases) {
    std::string text = generateDemoLog(withSeconds(c.seconds));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(splitLines(text).size(), c.lines) << c.seconds << " s";
  }
  // Default options give as many lines as a fight of 180 seconds.
  EXPECT_EQ(splitLines(generateDemoLog()).size(), 2466u);
}

TEST(GenerateDemoLog, FirstDamageLineOfTheDefaultFight) {
  // The boss's health already includes this blow: 9800000 - 8710 = 9791290.
  const std::string expected =
      "[21:14:03.554] [@Vexa Morn#690000065966897|(0.00,0.00,0.00,0.00)|(380000/400000)] "
      "[Vorrkh the Unbroken {900000801507111}:4001|(0.00,0.00,0.00,0.00)|(9791290/9800000)] "
      "[Pulse Lance {900000109624799}] [ApplyEffect {836045448945477}: Damage {836045448945501}] "
      "(8710 energy {836045448940874}) <8710.0>";
  std::vector<std::string> lines = splitLines(generateDemoLog());
  size_t found = 0;
  // Counts exact matches, so a duplicate line fails the test just as a missing one does.
  for (const std::string& line : lines) found += line == expected;
  EXPECT_EQ(found, 1u);
}

TEST(GenerateDemoLog, FramingLinesAndSortedBody) {
  std::vector<std::string> lines = splitLines(generateDemoLog());
  // The first line lies one minute before EnterCombat and the second ten milliseconds after the
  // first. ExitCombat follows the 180 seconds of fighting by 800 ms.
  EXPECT_EQ(lines[0],
            "[21:13:03.000] [@Vexa Morn#690000065966897|(0.00,0.00,0.00,0.00)|(400000/400000)] [] "
            "[] [AreaEntered {836045448953664}: Hollow Spire {900000791736899} 8 Player Master "
            "{900000000008572}]");
  EXPECT_EQ(lines[1],
            "[21:13:03.010] [@Vexa Morn#690000065966897|(0.00,0.00,0.00,0.00)|(400000/400000)] [] "
            "[] [DisciplineChanged {836045448953665}: Gunner Class {900000356633354}/Arc "
            "Discipline {900000000274635}]");
  EXPECT_EQ(lines[2],
            "[21:14:03.000] [@Vexa Morn#690000065966897|(0.00,0.00,0.00,0.00)|(400000/400000)] [] "
            "[] [Event {836045448945472}: EnterCombat {836045489733632}]");
  EXPECT_EQ(lines.back(),
            "[21:17:03.800] [@Vexa Morn#690000065966897|(0.00,0.00,0.00,0.00)|(380000/400000)] [] "
            "[] [Event {836045448945472}: ExitCombat {836045489733633}]");
  // The clock text is fixed-width, so sorted times mean sorted text.
  for (size_t i = 4; i + 1 < lines.size(); ++i) {
    ASSERT_LE(lines[i - 1].substr(1, 12), lines[i].substr(1, 12)) << "line " << i;
  }
  // The scripted death at start + 111.3 s, after the final blow one millisecond earlier.
  size_t death = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("Death {836045448945493}") != std::string::npos) death = i;
  }
  ASSERT_GT(death, 0u);
  EXPECT_EQ(lines[death].substr(0, 14), "[21:15:54.300]");
  EXPECT_NE(lines[death].find("[@Oona Fel#690000486439700|(0.00,0.00,0.00,0.00)|(0/400000)]"),
            std::string::npos);
  EXPECT_NE(lines[death - 1].find("[Collapse Point {900000511696766}]"), std::string::npos);
  EXPECT_EQ(lines[death - 1].substr(0, 14), "[21:15:54.299]");
}

TEST(GenerateDemoLog, SeedsThatGiveTheSameState) {
  EXPECT_EQ(generateDemoLog(withSeed(0)), generateDemoLog(withSeed(1)));
  EXPECT_EQ(generateDemoLog(withSeed(42.7)), generateDemoLog(withSeed(42)));
  EXPECT_EQ(generateDemoLog(withSeed(42)), generateDemoLog());
  // Without this, a generator that ignored its seed would pass the comparisons above.
  EXPECT_NE(generateDemoLog(withSeed(43)), generateDemoLog());
}

TEST(GenerateDemoLog, ZeroSecondsGivesOnlyFramingDeathAndExit) {
  std::vector<std::string> lines = splitLines(generateDemoLog(withSeconds(0)));
  // Three framing lines, the final blow at 299 ms, the death at 300 ms and the exit at 800 ms.
  ASSERT_EQ(lines.size(), 6u);
  const char* heads[] = {"[21:13:03.000]", "[21:13:03.010]", "[21:14:03.000]",
                         "[21:14:03.299]", "[21:14:03.300]", "[21:14:03.800]"};
  const char* effects[] = {"AreaEntered", "DisciplineChanged", "EnterCombat", "Damage",
                           "Death",       "ExitCombat"};
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].substr(0, 14), heads[i]) << i;
    EXPECT_NE(lines[i].find(effects[i]), std::string::npos) << i;
  }
  // No hit landed, so the boss is written at full health.
  EXPECT_NE(lines[3].find("|(9800000/9800000)] [@Oona Fel"), std::string::npos);
}

// Threat is written with one decimal nearest to the double's exact value, halves away from zero:
// 8265 × 0.45 is exactly 3719.25 as a double (printf would give 3719.2), while 9521 × 0.45 is a
// little below 4284.45.
TEST(GenerateDemoLog, ThreatHasOneDecimalRoundedHalfAwayFromZero) {
  std::vector<std::string> lines = splitLines(generateDemoLog());
  struct Case {
    const char* heal;
    const char* threat;
  };
  // 10715 × 0.45 is exactly 4821.75 and rounds up to 4821.8, while 7783 × 0.45 falls just short of
  // 3502.35 and rounds down.
  const Case cases[] = {{" ~8265) <", "<3719.3>"},
                        {" ~10715) <", "<4821.8>"},
                        {" ~9521) <", "<4284.4>"},
                        {" ~7783) <", "<3502.3>"}};
  for (const Case& c : cases) {
    // Guards against passing on nothing: if no line holds this heal, the inner check would not run
    // at all.
    bool seen = false;
    for (const std::string& line : lines) {
      if (line.find(c.heal) == std::string::npos) continue;
      seen = true;
      EXPECT_TRUE(line.ends_with(c.threat)) << line;
    }
    EXPECT_TRUE(seen) << c.heal;
  }
  // A tank hit threatens 2.5 times its amount, so its figure ends in .0 or .5.
  size_t tankHits = 0;
  for (const std::string& line : lines) {
    // The clock takes 14 characters and a space follows, so position 15 is the source field. A
    // line where he is the target has his name further on and is skipped.
    if (line.find("[@Dax Kerrin#") != 15) continue;
    // Dodged blows carry no energy type and no threat figure, so they are left out.
    if (line.find("energy {") == std::string::npos) continue;
    ++tankHits;
    size_t open = line.rfind('<');
    size_t amountStart = line.rfind('(') + 1;
    // The last parenthesis opens the amount, and stod stops at the first character that is not
    // part of the number, so "8710 energy" reads as 8710.
    double amount = std::stod(line.substr(amountStart));
    double threat = std::stod(line.substr(open + 1));
    // Exact equality holds because 2.5 times a whole number of this size is exact in a double and
    // one decimal is enough to write it.
    EXPECT_EQ(threat, amount * 2.5) << line;
    EXPECT_TRUE(line.ends_with(".0>") || line.ends_with(".5>")) << line;
  }
  EXPECT_GT(tankHits, 0u);
}

TEST(GenerateDemoLog, DodgeKeepsTheBossHealthOfTheHitBefore) {
  std::vector<std::string> lines = splitLines(generateDemoLog());
  // A dodged blow has the amount 0 and no threat at its end, and the health shown is what the
  // earlier hits left.
  const std::string dodge =
      "[21:14:04.009] [@Vexa Morn#690000065966897|(0.00,0.00,0.00,0.00)|(380000/400000)] "
      "[Vorrkh the Unbroken {900000801507111}:4001|(0.00,0.00,0.00,0.00)|(9741915/9800000)] "
      "[Arc Barrage {900000292662569}] [ApplyEffect {836045448945477}: Damage "
      "{836045448945501}] (0 -dodge {836045448945505})";
  EXPECT_NE(std::find(lines.begin(), lines.end(), dodge), lines.end());
}

TEST(GenerateDemoLog, GivenZeroAndEmptyOptionsAreUsedAsGiven) {
  DemoOptions options;
  options.seconds = 0;
  options.bossName = "";
  options.bossHp = 0;
  std::vector<std::string> lines = splitLines(generateDemoLog(options));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_NE(lines[3].find("[ {900000000000007}:4001|(0.00,0.00,0.00,0.00)|(0/0)]"),
            std::string::npos)
      << lines[3];
}

TEST(GenerateDemoLog, StartClockNearMidnightWraps) {
  DemoOptions options;
  options.seconds = 60;
  options.startClock = "23:59:30";
  std::vector<std::string> lines = splitLines(generateDemoLog(options));
  // The log opens 60 s before the start clock and closes 60.8 s after it, so 23:59:30 gives
  // 23:58:30 and 00:00:30.800.
  EXPECT_EQ(lines[0].substr(0, 14), "[23:58:30.000]");
  EXPECT_EQ(lines.back().substr(0, 14), "[00:00:30.800]");
  options.startClock = "00:00:10";
  lines = splitLines(generateDemoLog(options));
  EXPECT_EQ(lines[0].substr(0, 14), "[23:59:10.000]");  // the framing lines fall before midnight
  EXPECT_EQ(lines[2].substr(0, 14), "[00:00:10.000]");
}

TEST(GenerateDemoLog, UnreadableOptionsNeverWriteNonsenseTimes) {
  DemoOptions options;
  options.seconds = std::numeric_limits<double>::quiet_NaN();
  options.startClock = "soon";
  std::string text = generateDemoLog(options);
  // NaN seconds fall back to the default length, hence the default line count.
  EXPECT_EQ(splitLines(text).size(), 2466u);
  // With a start at midnight, the first framing line lies one minute earlier, on the day before.
  EXPECT_EQ(text.substr(0, 14), "[23:59:00.000]");  // the clock reads as midnight
  EXPECT_EQ(text.find("NaN"), std::string::npos);
}

// A live playback paces every line by its clock after EnterCombat (across midnight too); the
// framing lines before EnterCombat come at once.
TEST(GenerateDemoPlayback, EachLineFallsDueAtItsClockAfterEnterCombat) {
  DemoOptions nearMidnight = withSeconds(60);
  nearMidnight.startClock = "23:59:30";
  for (const DemoOptions& options : {withSeconds(150), nearMidnight}) {
    DemoPlayback playback = generateDemoPlayback(options);
    EXPECT_EQ(playback.text, generateDemoLog(options));
    std::vector<std::string> lines = splitLines(playback.text);
    ASSERT_EQ(playback.dueMs.size(), lines.size());
    ASSERT_GT(lines.size(), 3u);
    EXPECT_NE(lines[2].find("EnterCombat"), std::string::npos);
    const int64_t dayMs = 86400000;
    int64_t enter = *parseTimestamp(lines[2].substr(1, 12));
    for (size_t i = 0; i < lines.size(); ++i) {
      // Adding a day before the remainder handles midnight: from 23:59:30 to 00:00:30.800 is
      // -86339200 ms, plus 86400000 gives 60800.
      int64_t sinceEnter = (*parseTimestamp(lines[i].substr(1, 12)) - enter + dayMs) % dayMs;
      // The first two lines lie before EnterCombat, so the remainder would place them almost a day
      // late; the expected value for them is 0.
      EXPECT_EQ(playback.dueMs[i], i < 3 ? 0 : sinceEnter) << lines[i];
    }
    EXPECT_EQ(playback.dueMs.back(), static_cast<int64_t>(*options.seconds) * 1000 + 800);
  }
}

uint64_t fnv1a(const std::string& text) {
  uint64_t h = 1469598103934665603ull;
  // The product wraps modulo 2^64, which unsigned arithmetic defines. Reading bytes as unsigned
  // char matters, as a signed char above 0x7F would flip the upper bits in the XOR. The hashes
  // below hold only for these two constants.
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

// The bytes and pacing of the demo are pinned by their hashes, as the generator wrote them when
// it still held the whole fight before sorting it: the line by line form must not change them.
TEST(StreamDemoLog, SameBytesAndPacingAsTheWholeFightSortedAtOnce) {
  DemoOptions custom = withSeconds(30);
  custom.seed = 42.7;
  custom.bossName = "Training Dummy";
  custom.bossHp = 1234567;
  custom.startClock = "23:59:50";
  DemoOptions fractional = withSeconds(1000);
  fractional.startClock = "1:2:3.7";
  fractional.bossHp = 100.5;
  DemoOptions quarter = withSeconds(61.25);
  quarter.seed = -5;
  quarter.startClock = "0:0:0";
  DemoOptions seven = withSeconds(2.5);
  seven.seed = 7;
  struct Case {
    const char* name;
    DemoOptions options;
    uint64_t text;
    uint64_t due;
    size_t lines;
  };
  // A changed byte or due time shows up in the hashes, and the line count helps to tell a missing
  // line from altered text. A negative length gives six lines, as zero seconds does, but with
  // different text.
  const Case cases[] = {
      {"default", {}, 0x4d8b07d736716040, 0xa18ee7b7329e5a49, 2466},
      {"no seconds", withSeconds(0), 0x60885bf5a14fb551, 0xbca5b4e0a3891ac4, 6},
      {"half a second", withSeconds(0.5), 0xa5d1c07a97d4f81d, 0xdc80c3b70564ceba, 19},
      {"2.5 s, seed 7", seven, 0x8825fc443baf8d3c, 0xec78717ee5a823c8, 45},
      {"negative", withSeconds(-3), 0x07e1ec08df18d002, 0x2372b1cdc33e7e23, 6},
      {"custom", custom, 0x8aba9b9377ed317c, 0xea6026a68f25e151, 414},
      {"fractional start", fractional, 0x82ccbdc77be760f6, 0x6737492c51df22ec, 13672},
      {"61.25 s", quarter, 0xdca49caea500cfd5, 0xe20048f575d568d4, 854},
  };
  for (const Case& c : cases) {
    std::string text;
    std::string due;
    size_t lines = 0;
    size_t longest = 0;
    streamDemoLog(c.options, [&](std::string_view line, int64_t dueMs) {
      EXPECT_TRUE(line.ends_with('\n'));
      // The only line break is the last character, so each call delivers exactly one whole line.
      EXPECT_EQ(line.find('\n'), line.size() - 1);
      text += line;
      // The comma keeps neighbouring numbers apart; without it, 1 and 23 would hash like 12 and 3.
      due += std::to_string(dueMs) + ",";
      longest = std::max(longest, line.size());
      ++lines;
      return true;
    });
    EXPECT_EQ(fnv1a(text), c.text) << c.name;
    EXPECT_EQ(fnv1a(due), c.due) << c.name;
    EXPECT_EQ(lines, c.lines) << c.name;
    // The collected text must equal the log built in one piece, so both ways of generating stay in
    // step.
    EXPECT_EQ(generateDemoLog(c.options), text) << c.name;
    EXPECT_EQ(generateDemoPlayback(c.options).dueMs.size(), c.lines) << c.name;
  }
}

TEST(StreamDemoLog, StopsWhenTheSinkSaysSo) {
  size_t lines = 0;
  // The sink returns false on its 100th call. A count of exactly 100 shows that no further line is
  // delivered after that, although a fight this long would have far more.
  streamDemoLog(withSeconds(100000), [&](std::string_view, int64_t) { return ++lines < 100; });
  EXPECT_EQ(lines, 100u);
}

// Read back by a session, every variant is one fight of the whole group, owned by the first
// character, with the one scripted death.
TEST(GenerateDemoLog, ReadsBackAsOneFight) {
  struct Case {
    const char* name;
    DemoOptions options;
    int64_t durationMs;
    int64_t deathAt;
  };
  DemoOptions empty;
  empty.seconds = 0;
  DemoOptions midnight;
  midnight.seconds = 40;
  midnight.startClock = "23:59:45";
  // Durations run from the fight's start to its last activity and not to the length asked for.
  // With zero seconds the activity ends within the first second, so the floor in fightDurationMs
  // gives 1000.
  const Case cases[] = {{"default", {}, 179996, 111300},
                        {"zero seconds", empty, 1000, 300},
                        {"across midnight", midnight, 39882, 24300}};
  for (const Case& c : cases) {
    CombatLogSession session = parseLog(generateDemoLog(c.options));
    // No skipped lines means that the parser could read everything the generator wrote.
    EXPECT_EQ(session.linesSkipped(), 0) << c.name;
    ASSERT_EQ(session.fights().size(), 1u) << c.name;
    const Fight& fight = session.fights()[0];
    EXPECT_EQ(session.owner(), std::optional<std::string>("Vexa Morn")) << c.name;
    EXPECT_EQ(session.discipline(), std::optional<std::string>("Gunner Class / Arc Discipline"));
    EXPECT_EQ(fight.area, std::optional<std::string>("Hollow Spire 8 Player Master")) << c.name;
    EXPECT_EQ(fightDurationMs(fight), c.durationMs) << c.name;
    ASSERT_EQ(fight.deaths.size(), 1u) << c.name;
    EXPECT_EQ(fight.deaths[0].name, "Oona Fel");
    EXPECT_EQ(fight.deaths[0].at, c.deathAt) << c.name;
  }
  CombatLogSession session = parseLog(generateDemoLog());
  std::vector<std::string> actors;
  // Actors in the order they first act once the lines are sorted by time.
  for (const auto& [key, actor] : session.fights()[0].actors) actors.push_back(actor.name);
  // Vexa Morn comes last although her framing lines open the log, so those lines alone do not add
  // an actor to the fight.
  EXPECT_EQ(actors, (std::vector<std::string>{"Mira Quell", "Sefi Dorne", "Tarrik Sol", "Oona Fel",
                                              "Dax Kerrin", "Vexa Morn"}));
}

}  // namespace
}  // namespace kezo
