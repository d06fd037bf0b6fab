/*
 * Checks how a Fight becomes the figures shown to users: the encounter's name, the summary rows
 * and rates, the stored form, metric rankings, and the date read from a log file's name. The
 * helpers build fights by hand, so each expected number can be worked out from the literals here.
 * The groupFight fixture feeds both the summarize and the toStored tests, and changing its numbers
 * or the order in which it adds actors breaks both. The last test instead runs a generated demo
 * log through parser, summary and chat text in one pass.
 */
#include "kezo/summary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "kezo/demo.h"
#include "kezo/exports.h"

namespace kezo {
namespace {

// Returns a reference into fight.actors, so a test fills in further totals by writing through it.
// Those totals are set separately from the ability maps: adding an ability does not raise the
// actor's damage or healing.
ActorStats& addActor(Fight& fight, const std::string& key, const std::string& name,
                     ActorKind kind = ActorKind::Player) {
  return fight.actors.findOrCreate(key, [&] {
    ActorStats actor;
    actor.key = key;
    actor.name = name;
    actor.kind = kind;
    return actor;
  });
}

AbilityStats& addAbility(OrderedMap<AbilityStats>& map, const std::string& name, int64_t hits,
                         int64_t crits, double total, int64_t misses = 0) {
  // The initializer follows the field order of AbilityStats, where misses come before the totals,
  // while the helper takes misses last so that it can default to 0. Both trailing fields get the
  // same total.
  return map.findOrCreate(name,
                          [&] { return AbilityStats{name, hits, crits, misses, total, total}; });
}

// An empty maxHp describes a target whose health is not known, which is different from a health of
// 0 in the data but ranks the same.
struct TargetSpec {
  std::string name;
  double damage;
  std::optional<double> maxHp;
};

// Targets go in list order, which the tie cases rely on. Names serve as keys, so they must differ
// within one case.
Fight fightWithTargets(const std::vector<TargetSpec>& targets) {
  Fight fight;
  for (const TargetSpec& t : targets) {
    fight.targets.findOrCreate(t.name, [&] { return TargetStats{t.name, t.damage, t.maxHp}; });
  }
  return fight;
}

TEST(EncounterName, BossListThenLargestTarget) {
  struct Case {
    const char* what;
    std::vector<TargetSpec> targets;
    std::string name;
    bool isBoss;
  };
  // A boss-list match wins whatever its health: Kephess with 100 beats a droid with 9000000.
  // Otherwise the highest health wins, then the highest damage, then the earliest target, and
  // isBoss needs at least 2000000 health. The Kelvin sign literal is split because the "e" of
  // "ephess" is a hex digit and would be read as part of the \xAA escape.
  const std::vector<Case> cases = {
      {"no targets", {}, "Unknown", false},
      {"boss list ignores case",
       {{"Weak Add", 10, 10}, {"training dummy", 1, std::nullopt}},
       "training dummy",
       true},
      {"boss list beats a larger NPC damaged first",
       {{"Huge Droid", 500000, 9000000}, {"Kephess", 1, 100}},
       "Kephess",
       true},
      {"kelvin sign folds to k",
       {{"Big", 1, 1e7},
        {"\xE2\x84\xAA"
         "ephess",
         1, 1}},
       "\xE2\x84\xAA"
       "ephess",
       true},
      {"health threshold reached", {{"Gatekeeper", 5, 2000000}}, "Gatekeeper", true},
      {"health threshold missed", {{"Gatekeeper", 5, 1999999}}, "Gatekeeper", false},
      {"no health counts as zero",
       {{"First", 100, std::nullopt}, {"Second", 1, 1}},
       "Second",
       false},
      {"equal health: more damage wins", {{"A", 100, 50}, {"B", 200, 50}}, "B", false},
      {"equal health and damage: first wins", {{"A", 100, 50}, {"B", 100, 50}}, "A", false},
      {"a later larger target replaces the best",
       {{"A", 900, 50}, {"B", 1, 60}, {"C", 999, 55}},
       "B",
       false},
  };
  for (const Case& c : cases) {
    EncounterName got = encounterName(fightWithTargets(c.targets));
    EXPECT_EQ(got.name, c.name) << c.what;
    EXPECT_EQ(got.isBoss, c.isBoss) << c.what;
  }
}

TEST(LowerCaseText, DefaultMappingOfNameScripts) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Output can be longer than input: İ takes two bytes and its result three. The × lies among the
  // capital letters of its block but has no lower case, so it must pass through unchanged. "A\xFF"
  // and "B\xC3" are separate literals because B is a hex digit and would extend the escape.
  const Case cases[] = {
      {"TRAINING Dummy", "training dummy"},
      {"\xC3\x80\xC3\x89\xC3\x9E\xC3\x97", "\xC3\xA0\xC3\xA9\xC3\xBE\xC3\x97"},  // ÀÉÞ× -> àéþ×
      {"\xC3\x9F", "\xC3\x9F"},                                  // ß has no simple lower case
      {"\xC5\xB8\xC4\xB9\xC5\x81", "\xC3\xBF\xC4\xBA\xC5\x82"},  // ŸĹŁ -> ÿĺł
      {"\xC4\xB0", "i\xCC\x87"},                                 // İ -> i + combining dot
      {"\xCE\x86\xCE\xA3\xCE\xA9", "\xCE\xAC\xCF\x83\xCF\x89"},  // ΆΣΩ -> άσω
      {"\xD0\x81\xD0\x96\xD0\xAF", "\xD1\x91\xD0\xB6\xD1\x8F"},  // ЁЖЯ -> ёжя
      {"\xD3\x81\xD3\x90", "\xD3\x82\xD3\x91"},                  // ӁӐ -> ӂӑ
      {"A\xFF"
       "B\xC3",
       "a\xFF"
       "b\xC3"},  // broken UTF-8 kept as bytes
  };
  for (const Case& c : cases) EXPECT_EQ(lowerCaseText(c.in), c.out) << c.in;
}

// Two players and a companion; 10 s of activity.
Fight groupFight() {
  Fight fight;
  fight.id = 3;
  fight.start = 5000;
  fight.lastActivity = 15000;
  fight.end = 20000;  // an ExitCombat 5 s after the last hit
  fight.ended = true;
  fight.owner = "Vexa";
  fight.area = "Hollow Spire";

  // Mira is added before Vexa although Vexa does more damage, so actor order and row order differ
  // and the tests can tell them apart.
  ActorStats& healer = addActor(fight, "@Mira", "Mira");
  healer.healing = 3000;
  healer.rawHealing = 4000;
  addAbility(healer.healAbilities, "Kolto Wave", 3, 1, 3000);
  addAbility(healer.takenAbilities, "Bite", 10, 10, 500);  // takes no part in critRate

  // The total of 20000 matches the two abilities below, 15000 + 5000, and gives 2000 per second
  // over the 10 s of activity.
  ActorStats& dps = addActor(fight, "@Vexa", "Vexa");
  dps.damage = 20000;
  dps.damageTaken = 1000;
  dps.threat = 5000;
  dps.deaths = 1;
  addAbility(dps.damageAbilities, "Slash", 3, 1, 15000);
  addAbility(dps.damageAbilities, "Stab", 1, 1, 5000, 4);  // misses are not hits

  ActorStats& pet = addActor(fight, "@Vexa/Kira", "Kira", ActorKind::Companion);
  pet.owner = "Vexa";
  addAbility(pet.damageAbilities, "Whiff", 0, 0, 0, 3);  // only misses: critRate 0

  // With 3000000 health the target is over the boss threshold, so isBoss holds on health alone.
  fight.targets.findOrCreate("Gharj", [] { return TargetStats{"Gharj", 20000, 3000000}; });
  fight.deaths.push_back({11300, "Vexa", std::string("Pound (Gharj)")});
  fight.timeline.assign(11, TimelinePoint{});
  fight.timeline[2].damage = 700;
  return fight;
}

TEST(Summarize, RowsRatesAndFightFields) {
  FightSummary s = summarize(groupFight());
  // The id joins the log's midnight, 0 when none is given, with the fight's start. The fight's own
  // id of 3 plays no part.
  EXPECT_EQ(s.id, "0-5000");
  EXPECT_EQ(s.name, "Gharj");
  EXPECT_TRUE(s.isBoss);
  EXPECT_EQ(s.area, std::optional<std::string>("Hollow Spire"));
  EXPECT_EQ(s.owner, std::optional<std::string>("Vexa"));
  EXPECT_EQ(s.startedAt, 5000);
  EXPECT_TRUE(s.undated);          // no midnight: the time of day on the epoch's day
  EXPECT_EQ(s.durationMs, 10000);  // to the last hit, not to the ExitCombat
  ASSERT_EQ(s.deaths.size(), 1u);
  EXPECT_EQ(s.deaths[0].killedBy, std::optional<std::string>("Pound (Gharj)"));

  // By damage; the healer and the companion tie at 0 and keep actor order.
  ASSERT_EQ(s.rows.size(), 3u);
  EXPECT_EQ(s.rows[0].key, "@Vexa");
  EXPECT_EQ(s.rows[1].key, "@Mira");
  EXPECT_EQ(s.rows[2].key, "@Vexa/Kira");
  EXPECT_EQ(s.rows[2].kind, "companion");

  const SummaryRow& vexa = s.rows[0];
  EXPECT_DOUBLE_EQ(vexa.dps, 2000);
  EXPECT_DOUBLE_EQ(vexa.dtps, 100);
  EXPECT_DOUBLE_EQ(vexa.tps, 500);
  EXPECT_EQ(vexa.deaths, 1);
  EXPECT_DOUBLE_EQ(vexa.critRate, 0.5);  // 2 crits of 4 hits
  EXPECT_EQ(vexa.overheal, 0);           // no raw healing

  const SummaryRow& mira = s.rows[1];
  EXPECT_DOUBLE_EQ(mira.hps, 300);
  // Overheal is the share of raw healing that was lost: 1 - 3000 / 4000 = 0.25.
  EXPECT_DOUBLE_EQ(mira.overheal, 0.25);
  // Only Kolto Wave counts, 1 crit in 3 hits. Counting the Bite hits she took would give 11 of 13.
  EXPECT_DOUBLE_EQ(mira.critRate, 1.0 / 3);
  // With no hits at all the rate must be 0, not the NaN of 0 / 0.
  EXPECT_EQ(s.rows[2].critRate, 0);
}

// A given midnight is added to the start, 1704412800000 + 5000, and also begins the id. The 200 ms
// of activity is raised to 1000 ms, which keeps rates of very short fights from exploding. An
// empty owner string becomes an absent owner.
TEST(Summarize, MidnightAndShortFights) {
  Fight fight = groupFight();
  fight.lastActivity = fight.start + 200;  // shorter than the one-second minimum
  fight.owner.clear();
  FightSummary s = summarize(fight, int64_t{1704412800000});
  EXPECT_EQ(s.id, "1704412800000-5000");
  EXPECT_EQ(s.startedAt, 1704412805000);
  EXPECT_FALSE(s.undated);
  EXPECT_EQ(s.durationMs, 1000);
  EXPECT_DOUBLE_EQ(s.rows[0].dps, 20000);  // rates equal totals
  EXPECT_FALSE(s.owner.has_value());
}

// The ratio is not clamped at 0: 1 - 1200 / 1000 = -0.2.
TEST(Summarize, HealingAboveRawGivesNegativeOverheal) {
  Fight fight;
  ActorStats& a = addActor(fight, "@A", "A");
  a.healing = 1200;
  a.rawHealing = 1000;
  EXPECT_DOUBLE_EQ(summarize(fight).rows[0].overheal, -0.2);
}

TEST(ToStored, AbilitiesTimelineSourceAndLive) {
  Fight fight = groupFight();
  ActorStats& vexa = *fight.actors.find("@Vexa");
  // Slash and Stab have to go first, or their totals of 15000 and 5000 would take the top places.
  vexa.damageAbilities.clear();
  for (int i = 0; i < 41; ++i) {
    // Totals 0, 10, 20, ... with one repeated total to show ties keep first-seen order.
    addAbility(vexa.damageAbilities, "A" + std::to_string(i), 1, 0, i == 40 ? 390 : i * 10.0);
  }
  // An unended fight is stored as live; the untouched fixture at the end of the test shows the
  // opposite case.
  fight.ended = false;
  StoredFight stored = toStored(fight, std::nullopt, std::string("combat_x.txt"));

  EXPECT_TRUE(stored.live);
  EXPECT_EQ(stored.source, std::optional<std::string>("combat_x.txt"));
  EXPECT_EQ(stored.name, "Gharj");
  ASSERT_EQ(stored.abilities.size(), 3u);
  EXPECT_EQ(stored.abilities.begin()->first, "@Mira");  // actor order, not row order

  const std::vector<AbilityStats>& top = stored.abilities.find("@Vexa")->damage;
  // At most 40 abilities are kept per list. Of the 41 added, A39 and A40 lead with 390, then A38
  // down to A1 fill the other 38 places.
  ASSERT_EQ(top.size(), 40u);
  EXPECT_EQ(top[0].name, "A39");
  EXPECT_EQ(top[1].name, "A40");  // equal total 390, seen later
  EXPECT_EQ(top[39].name, "A1");  // A0 with total 0 is the one left out

  ASSERT_EQ(stored.timeline.size(), 11u);
  EXPECT_EQ(stored.timeline[2].damage, 700);
  EXPECT_FALSE(toStored(groupFight()).live);
  EXPECT_FALSE(toStored(groupFight()).source.has_value());
}

TEST(MetricValues, RanksByMetricAndSumsKeptRows) {
  FightSummary s;
  auto row = [](const char* name, double damage, double healing, double taken, double threat) {
    SummaryRow r;
    r.name = name;
    r.damage = damage, r.dps = damage / 10;
    r.healing = healing, r.hps = healing / 10;
    r.taken = taken, r.dtps = taken / 10;
    r.threat = threat, r.tps = threat / 10;
    return r;
  };
  s.rows = {row("A", 300, 0, 50, 10), row("B", 100, 500, 50, -5), row("C", 0, 200, 0, 40),
            row("D", 100, 0, 80, 0)};
  struct Case {
    const char* metric;
    std::vector<std::string> names;
    double sum;
    double firstRate;
  };
  // Rows at or below zero are dropped and stay out of the sum: threat gives 40 + 10 = 50, without
  // B's -5. Equal values keep row order, as B before D for damage. An unknown metric name falls
  // back to threat.
  const Case cases[] = {
      {"damage", {"A", "B", "D"}, 500, 30},  {"healing", {"B", "C"}, 700, 50},
      {"taken", {"D", "A", "B"}, 180, 8},    {"threat", {"C", "A"}, 50, 4},
      {"no-such-metric", {"C", "A"}, 50, 4},
  };
  for (const Case& c : cases) {
    MetricValues v = metricValues(s, c.metric);
    std::vector<std::string> names;
    for (const MetricEntry& e : v.rows) names.push_back(e.row.name);
    EXPECT_EQ(names, c.names) << c.metric;
    EXPECT_EQ(v.sum, c.sum) << c.metric;
    ASSERT_FALSE(v.rows.empty());
    EXPECT_EQ(v.rows[0].rate, c.firstRate) << c.metric;
  }

  // A number that is not finite ranks as nothing and leaves the other rows ranked.
  const double inf = std::numeric_limits<double>::infinity();
  s.rows[0].damage = inf;
  // B's damage is still a finite 100, so this shows that a bad rate alone is enough to drop a row.
  s.rows[1].dps = std::numeric_limits<double>::quiet_NaN();
  MetricRanking ranking = rankMetric(s.rows, "damage");
  ASSERT_EQ(ranking.rows.size(), 1u);
  // The index is the position in the input rows, not the rank: D comes first in the ranking but is
  // row 3.
  EXPECT_EQ(ranking.rows[0].index, 3u);
  EXPECT_EQ(ranking.sum, 100);
}

// mktime reads the local zone; pin it for the duration of a test.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    // The old value is copied before setenv runs, since the pointer from getenv may no longer be
    // valid after the environment changes.
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    // An unset TZ and an empty one mean different things to the C library, so a variable that was
    // absent is removed again. The tzset call then makes the library pick up the restored zone.
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

TEST(LogFileMidnight, FirstDateInTheNameAsLocalMidnight) {
  ScopedTimeZone utc("UTC0");
  struct Case {
    const char* name;
    std::optional<int64_t> expected;
  };
  // Month and day need two digits each, so "2024-1-05" does not match. Values outside the calendar
  // are not rejected but carried over into the neighbouring month or year.
  const Case cases[] = {
      {"combat_2024-01-05_21_14_03_123456.txt", 1704412800000},
      {"2024-01-05 then 2023-07-01.txt", 1704412800000},  // the first of two dates
      {"combat_2023-13-05.txt", 1704412800000},           // month 13 is next January
      {"combat_2024-03-00.txt", 1709164800000},           // day 0 is Feb 29
      {"x12024-01-05", 1704412800000},                    // inside a longer digit run
      {"combat_2024-1-05.txt", std::nullopt},
      {"combat.txt", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(logFileMidnight(c.name), c.expected) << c.name;
}

TEST(LogFileMidnight, FollowsDaylightSavingTime) {
  // A POSIX rule string needs no zone database on the machine. It puts local time five hours
  // behind UTC, and four from the second Sunday in March to the first Sunday in November, so the
  // two dates fall on either side of the change.
  ScopedTimeZone newYork("EST5EDT,M3.2.0,M11.1.0");
  EXPECT_EQ(logFileMidnight("combat_2024-07-04_10_00_00.txt"), 1720065600000);  // 04:00 UTC
  EXPECT_EQ(logFileMidnight("combat_2024-01-05_10_00_00.txt"), 1704430800000);  // 05:00 UTC
}

TEST(ParseLog, DefaultDemoFight) {
  CombatLogSession session = parseLog(generateDemoLog());
  ASSERT_EQ(session.fights().size(), 1u);
  const Fight& fight = session.fights()[0];
  EXPECT_TRUE(fight.ended);

  FightSummary s = summarize(fight);
  EXPECT_EQ(s.name, "Vorrkh the Unbroken");
  EXPECT_TRUE(s.isBoss);
  EXPECT_EQ(s.durationMs, 179996);
  ASSERT_EQ(s.deaths.size(), 1u);
  EXPECT_EQ(s.deaths[0].name, "Oona Fel");
  EXPECT_EQ(s.deaths[0].at, 111300);
  EXPECT_EQ(s.deaths[0].killedBy,
            std::optional<std::string>("Collapse Point (Vorrkh the Unbroken)"));

  // The text rounds 179996 ms to 3:00. Rates in the ten thousands are shortened to one decimal and
  // "k", while those below, such as 7,587, are written out with a comma.
  EXPECT_EQ(
      chatSummary(s),
      "Kezo Rezov | Vorrkh the Unbroken @ Hollow Spire 8 Player Master | 3:00 | wipe, pull 1\n"
      "DPS: 1. Vexa Morn 18.1k  2. Tarrik Sol 17.4k  3. Oona Fel 16.0k  4. Dax Kerrin 7,587  "
      "5. Mira Quell 1,813  6. Sefi Dorne 1,463\n"
      "HPS: 1. Mira Quell 11.7k  2. Sefi Dorne 10.6k\n"
      "Deaths: Oona Fel");
}

}  // namespace
}  // namespace kezo
