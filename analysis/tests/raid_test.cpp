// Raid-night figures: bosses known by their logged titles, kill or wipe, pull numbers, death
// recaps, every actor's seconds, healer and tank detail, damage per target.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "kezo/exports.h"
#include "kezo/json.h"
#include "kezo/session.h"
#include "kezo/summary.h"

namespace kezo {
namespace {

// An actor is written as name, id, position and health over maximum. The leading @ marks a player,
// and results use the bare name, here "Dax Kerrin". This actor writes the first line of the logs
// below, which makes it the session's owner.
const std::string kOwner = "@Dax Kerrin#690000850855685|(0.00,0.00,0.00,0.00)|(380000/400000)";
const std::string kHealer = "@Ilsa#690000850855686|(0.00,0.00,0.00,0.00)|(300000/300000)";
// An NPC carries its id in braces and an instance number after the colon. The comma in the title
// matters: isBossName compares only the part before it, while fights and exports show the whole
// title.
const std::string kBoss =
    "Nefra, Who Bars the Way {3303031714086912}:4001|(0,0,0,0)|(9000000/9800000)";
const std::string kAdd = "Spire Guard {900000801507112}:4003|(0,0,0,0)|(50000/60000)";

// The effect field decides how a line is counted. These strings must keep the action, the name and
// the id together, as the session sorts lines by them.
const std::string kDamage = "ApplyEffect {836045448945477}: Damage {836045448945501}";
const std::string kHeal = "ApplyEffect {836045448945477}: Heal {836045448945500}";
const std::string kEnter = "Event {836045448945472}: EnterCombat {836045489733632}";
const std::string kExit = "Event {836045448945472}: ExitCombat {836045489733633}";
const std::string kDeath = "Event {836045448945472}: Death {836045448945493}";
const std::string kArea =
    "AreaEntered {836045448953664}: Dread Fortress {833571547775792} 8 Player Master "
    "{836045448953652}";

// 20 * 3,600,000 ms. The export test expects this clock time in its file names, so changing T0
// changes 200000 and 200100 there.
const int64_t T0 = 72000000;  // 20:00:00.000

// Builds one log line from its five bracketed fields and an optional tail. The closing line feed
// is needed because the session holds back a line until it arrives. For example, ms 72061005 is
// written as 20:01:01.005.
std::string at(int64_t ms, const std::string& source, const std::string& target,
               const std::string& ability, const std::string& effect,
               const std::string& tail = "") {
  char clock[32];
  // The casts match %lld, since int64_t may be long rather than long long. Hours are not reduced
  // by a day, so times must stay below 86,400,000 to be a valid clock.
  std::snprintf(clock, sizeof clock, "%02lld:%02lld:%02lld.%03lld",
                static_cast<long long>(ms / 3600000), static_cast<long long>(ms / 60000 % 60),
                static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
  return std::string("[") + clock + "] [" + source + "] [" + target + "] [" + ability + "] [" +
         effect + "]" + tail + "\n";
}

// The value goes into the parentheses unchanged, so a caller can add a crit star, a damage type, a
// mitigation word or an absorb note, as in "1000* energy {1}".
std::string hit(int64_t ms, const std::string& source, const std::string& target,
                const std::string& value, const std::string& ability = "Slash {1}") {
  return at(ms, source, target, ability, kDamage, " (" + value + ")");
}

// In a healing value a number after ~ is the effective part: "900 ~600" heals 600 and overheals
// 300. Without it the whole amount counts as effective.
std::string heal(int64_t ms, const std::string& source, const std::string& target,
                 const std::string& value, const std::string& ability = "Mend {2}") {
  return at(ms, source, target, ability, kHeal, " (" + value + ")");
}

// Source and ability stay empty, so the target alone tells who died.
std::string death(int64_t ms, const std::string& target) {
  return at(ms, "", target, "", kDeath);
}

// One pull: EnterCombat, some blows on the boss, the boss's death when `kill`, ExitCombat.
std::string pull(int64_t start, bool kill, const std::string& boss = kBoss) {
  // The last blow falls at 2000 ms and the exit at 3000 ms. The chat titles checked further down
  // show 0:02 for such a pull, not 0:03.
  std::string text = at(start, kOwner, "", "", kEnter);
  text += hit(start + 1000, kOwner, boss, "5000 energy {1}");
  text += hit(start + 2000, kOwner, boss, "6000 energy {1}");
  // The death has to come before ExitCombat. Once the fight is closed, a later death no longer
  // turns it into a kill.
  if (kill) text += death(start + 2500, boss);
  text += at(start + 3000, kOwner, "", "", kExit);
  return text;
}

// finish closes a fight that has no ExitCombat, so tests that leave it out still find their fight
// ended in fights().
CombatLogSession read(const std::string& text) {
  CombatLogSession session;
  session.feed(text);
  session.finish();
  return session;
}

// The text before the first comma must equal a listed name as a whole. A longer word, a leading
// space or an empty first part fails, while capitals, as in GROB'THOK, do not matter.
TEST(BossName, TheNameBeforeTheFirstCommaCounts) {
  struct Case {
    const char* name;
    bool boss;
  };
  const Case cases[] = {
      {"Nefra", true},
      {"Nefra, Who Bars the Way", true},
      {"GROB'THOK, Who Feeds the Forge", true},
      {"Dread Master Bestia, the Beast", true},
      {"Nefra,", true},
      {"Nefras, Who Bars the Way", false},
      {"Who Bars the Way, Nefra", false},
      {" Nefra, Who Bars the Way", false},
      {", Nefra", false},
      {"Spire Guard, Nefra's Own", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isBossName(c.name), c.boss) << c.name;
}

// Each log makes exactly one fight. The outcome follows the target that gives the fight its name:
// its death inside the fight is a kill, its survival a wipe, and a fight named after an ordinary
// enemy has no outcome.
TEST(KillOrWipe, TheNamingTargetMustDieInTheFight) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<std::string> outcome;
  };
  const std::string add = "Spire Guard {900000801507112}:4003";
  // Instance 4002 never takes a blow, yet its death counts as the kill of 4001, because the
  // outcome is matched by name and not by instance.
  const std::string otherBoss = "Nefra, Who Bars the Way {3303031714086912}:4002";
  const Case cases[] = {
      {"boss died", pull(T0, true), "kill"},
      {"boss lived", pull(T0, false), "wipe"},
      {"only an add died",
       at(T0, kOwner, "", "", kEnter) + hit(T0 + 1000, kOwner, kBoss, "5000") +
           hit(T0 + 1100, kOwner, add, "10") + death(T0 + 1200, add) +
           at(T0 + 2000, kOwner, "", "", kExit),
       "wipe"},
      {"another instance of the boss's name died",
       at(T0, kOwner, "", "", kEnter) + hit(T0 + 1000, kOwner, kBoss, "5000") +
           death(T0 + 1200, otherBoss) + at(T0 + 2000, kOwner, "", "", kExit),
       "kill"},
      {"the boss died after the fight ended", pull(T0, false) + death(T0 + 4000, kBoss), "wipe"},
      {"no boss: no outcome",
       at(T0, kOwner, "", "", kEnter) + hit(T0 + 1000, kOwner, add, "10") + death(T0 + 1200, add) +
           at(T0 + 2000, kOwner, "", "", kExit),
       std::nullopt},
  };
  for (const Case& c : cases) {
    CombatLogSession s = read(c.text);
    // Stops the test before fights()[0] is read from an empty or wrongly split session.
    ASSERT_EQ(s.fights().size(), 1u) << c.what;
    EXPECT_EQ(summarize(s.fights()[0]).outcome, c.outcome) << c.what;
  }
}

// A wipe can be told only when the fight is over, so an open boss fight reports nothing. A kill is
// known at the moment of the death, before the fight closes.
TEST(KillOrWipe, AnOpenBossFightHasNoOutcomeUntilTheBossDies) {
  CombatLogSession s;
  // Fed without finish or ExitCombat, so the fight stays open and is reached through current().
  s.feed(at(T0, kOwner, "", "", kEnter) + hit(T0 + 1000, kOwner, kBoss, "5000"));
  ASSERT_NE(s.current(), nullptr);
  EXPECT_EQ(summarize(*s.current()).outcome, std::nullopt);
  s.feed(death(T0 + 1500, kBoss));
  EXPECT_EQ(summarize(*s.current()).outcome, "kill");
}

// Trash between two boss pulls must not disturb the boss's count, and entering another area starts
// the count again at 1, even for the same boss name.
TEST(Pulls, NumberedPerEncounterAndArea) {
  const std::string trash = "Spire Guard {900000801507112}:4009";
  std::string text = at(T0 - 1000, kOwner, "", "", kArea);
  text += pull(T0, false);                 // Nefra 1
  text += pull(T0 + 60000, false, trash);  // Spire Guard 1
  text += pull(T0 + 120000, false);        // Nefra 2
  text += pull(T0 + 180000, true);         // Nefra 3
  text += at(T0 + 200000, kOwner, "", "",
             "AreaEntered {836045448953664}: Other Place {833571547775793}");
  text += pull(T0 + 240000, false);  // Nefra 1 of another area
  CombatLogSession s = read(text);
  std::vector<std::pair<std::string, int64_t>> pulls;
  for (const Fight& f : s.fights()) {
    // Numbering needs the session as well as the fight, because it depends on the fights that came
    // before.
    FightSummary summary = summarize(s, f);
    // A missing pull number becomes 0, which no expected pair holds, so it shows up as a mismatch
    // instead of an access to an empty optional.
    pulls.emplace_back(summary.name.substr(0, 5), summary.pull.value_or(0));
    EXPECT_EQ(summary.pull, f.pull);
  }
  const std::vector<std::pair<std::string, int64_t>> expected = {
      {"Nefra", 1}, {"Spire", 1}, {"Nefra", 2}, {"Nefra", 3}, {"Nefra", 1}};
  EXPECT_EQ(pulls, expected);
}

// A fight gets its own number when it closes, so the open one still holds 0. With the session at
// hand, summarize and toStored count the two earlier pulls and give 3; without it there is no
// history and no number.
TEST(Pulls, TheOpenFightCountsAsTheNextPull) {
  CombatLogSession s;
  s.feed(pull(T0, false) + pull(T0 + 60000, false));
  s.feed(at(T0 + 120000, kOwner, "", "", kEnter) + hit(T0 + 121000, kOwner, kBoss, "5"));
  ASSERT_NE(s.current(), nullptr);
  EXPECT_EQ(s.current()->pull, 0);
  EXPECT_EQ(summarize(s, *s.current()).pull, 3);
  EXPECT_EQ(toStored(s, *s.current()).pull, 3);
  EXPECT_EQ(summarize(*s.current()).pull, std::nullopt);
}

// Each entry is a kill flag and a duration, and the answer is an index. Equal durations go to the
// earlier entry: two wipes of 9000 give 1, and two kills of 200000 give 2. A kill beats a wipe of
// whatever length.
TEST(Pulls, TheBestIsTheShortestKillElseTheLongestWipe) {
  EXPECT_EQ(bestPull({}), std::nullopt);
  EXPECT_EQ(bestPull({{false, 5000}, {false, 9000}, {false, 9000}}), 1u);
  EXPECT_EQ(bestPull({{false, 90000}, {true, 300000}, {true, 200000}, {true, 200000}}), 2u);
}

TEST(Exports, OutcomeAndPullInTheChatTitleAndTheFileName) {
  CombatLogSession s = read(pull(T0, false) + pull(T0 + 60000, true));
  // The last argument is the log's day as UTC midnight in ms. The fight's time of day is added to
  // it, and the file name is built from the sum.
  FightSummary wipe = summarize(s, s.fights()[0], 1704412800000);
  FightSummary kill = summarize(s, s.fights()[1], 1704412800000);
  // Only the first line is compared, since the rows below the title are not the subject here.
  EXPECT_EQ(chatSummary(wipe).substr(0, chatSummary(wipe).find('\n')),
            "Kezo Rezov | Nefra, Who Bars the Way | 0:02 | wipe, pull 1");
  EXPECT_EQ(chatSummary(kill).substr(0, chatSummary(kill).find('\n')),
            "Kezo Rezov | Nefra, Who Bars the Way | 0:02 | kill, pull 2");
  // startedAt is UTC midnight + 20:00:00 and 20:01:00.
  EXPECT_EQ(exportFileName(wipe), "kezo-Nefra_Who_Bars_the_Way-wipe-pull1-2024-01-05-200000.csv");
  EXPECT_EQ(exportFileName(kill), "kezo-Nefra_Who_Bars_the_Way-kill-pull2-2024-01-05-200100.csv");
}

TEST(Exports, OutcomeAndPullSurviveTheJsonRoundTrip) {
  CombatLogSession s = read(pull(T0, true));
  StoredFight stored = toStored(s, s.fights()[0], std::nullopt, "x.txt");
  std::string json = storedFightToJson(stored);
  // Checks the order of the members as well as their values: outcome and pull directly follow
  // live.
  EXPECT_NE(json.find("\"live\":false,\"outcome\":\"kill\",\"pull\":1"), std::string::npos) << json;
  std::optional<FightSummary> back = fightSummaryFromJson(json);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->outcome, "kill");
  EXPECT_EQ(back->pull, 1);
  // Only the two words are taken back: the outcome reaches file names.
  std::string odd = json;
  // The six characters replaced are the word with both quotes, so the text stays valid JSON and
  // only the value is foreign.
  odd.replace(odd.find("\"kill\""), 6, "\"../x\"");
  // The fight itself must still load, and the unknown word is dropped instead of failing the whole
  // record.
  EXPECT_EQ(fightSummaryFromJson(odd)->outcome, std::nullopt);
}

const std::string kTank = "@Rook#690000850855687|(0,0,0,0)|(500000/500000)";

TEST(DeathRecap, TheLastTwentyEventsOfTheTenSecondsBeforeTheDeath) {
  std::string text = at(T0, kOwner, "", "", kEnter);
  // 11.5 s before the death: outside the window.
  text += hit(T0 + 500, kBoss, kHealer, "1000 energy {1}");
  // Then 25 events from 10 s before the death on, one every 400 ms, alternating blows and heals.
  for (int i = 0; i < 25; ++i) {
    // Event 0 falls exactly 10,000 ms before the death, which is still inside the window, and
    // event 24 falls 400 ms before it.
    const int64_t ms = T0 + 2000 + i * 400;
    // Health drops by 1000 with each event, so an entry's hp tells which event it came from:
    // 294000 is event 6.
    const std::string hp = std::to_string(300000 - i * 1000);
    const std::string healer = "@Ilsa#690000850855686|(0,0,0,0)|(" + hp + "/300000)";
    text +=
        i % 2 == 0
            ? hit(ms, kBoss, healer, std::to_string(1000 + i) + "* energy {1} (50 absorbed {2})")
            : heal(ms, kOwner, healer, std::to_string(500 + i) + " ~" + std::to_string(400 + i));
  }
  // This makes 26 events inside the window, so the limit of 20 pushes out events 0 to 5. It also
  // shows that an avoided blow takes a place in the recap.
  text += hit(T0 + 11700, kBoss, kHealer, "0 -dodge {3}");
  text += death(T0 + 12000, kHealer);
  // An event on another actor is not part of this recap.
  text += hit(T0 + 11900, kBoss, kOwner, "7");
  CombatLogSession s = read(text);
  const Fight& f = s.fights()[0];
  ASSERT_EQ(f.recaps.size(), 1u);
  const std::vector<RecapEntry>& recap = f.recaps[0];
  ASSERT_EQ(recap.size(), RECAP_LIMIT);
  for (const RecapEntry& e : recap) {
    EXPECT_GE(e.before, 0);
    EXPECT_LE(e.before, RECAP_WINDOW_MS);
  }
  // Oldest first: 20 latest events are i = 6..24 and the dodge.
  EXPECT_EQ(recap.front().before, 12000 - (2000 + 6 * 400));
  // Event 6 is even and so a blow. It lies 12000 - 4400 = 7600 ms before the death, with amount
  // 1000 + 6, a crit from the star, and 50 absorbed.
  EXPECT_FALSE(recap.front().heal);
  EXPECT_EQ(recap.front().amount, 1006);
  EXPECT_TRUE(recap.front().crit);
  EXPECT_EQ(recap.front().absorbed, 50);
  EXPECT_EQ(recap.front().source, "Nefra, Who Bars the Way");
  EXPECT_EQ(recap.front().ability, "Slash");
  EXPECT_EQ(recap.front().hp, 300000 - 6 * 1000);
  // Event 7 is odd and so a heal by the owner, with 500 + 7 raw and 400 + 7 effective.
  const RecapEntry& healed = recap[1];
  EXPECT_TRUE(healed.heal);
  EXPECT_EQ(healed.amount, 507);
  EXPECT_EQ(healed.effective, 407);
  EXPECT_EQ(healed.source, "Dax Kerrin");
  EXPECT_EQ(recap.back().before, 300);
  EXPECT_EQ(recap.back().mitigation, "dodge");
  EXPECT_EQ(recap.back().hp, 300000);

  // Written and read back in the stored form, after every older member.
  StoredFight stored = toStored(s, f);
  ASSERT_EQ(stored.recaps.size(), 1u);
  std::string json = storedFightToJson(stored);
  EXPECT_LT(json.find("\"live\":"), json.find("\"recaps\":"));
  std::optional<StoredFight> back = storedFightFromJson(json);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->recaps.size(), 1u);
  // Comparing the two texts checks every written member at once, without listing the fields.
  EXPECT_EQ(storedFightToJson(*back), json);
}

TEST(DeathRecap, ADeathWithNothingBeforeItHasAnEmptyRecap) {
  // The blow on the boss at 100 ms keeps the fight open: the death comes 19,900 ms later and the
  // next blow exactly 20,000 ms later, just within the idle limit. Neither blow touches the
  // healer.
  CombatLogSession s = read(at(T0, kOwner, "", "", kEnter) + hit(T0 + 100, kOwner, kBoss, "5") +
                            death(T0 + 20000, kHealer) + hit(T0 + 20100, kOwner, kBoss, "5"));
  const Fight& f = s.fights()[0];
  ASSERT_EQ(f.deaths.size(), 1u);
  ASSERT_EQ(f.recaps.size(), 1u);
  EXPECT_TRUE(f.recaps[0].empty());
  // No recap holds anything: the member is left out, and reads back as one empty list per death.
  std::string json = storedFightToJson(toStored(s, f));
  EXPECT_EQ(json.find("\"recaps\""), std::string::npos);
  // The reader rebuilds one list per death, so recaps and deaths can still be indexed together.
  EXPECT_EQ(storedFightFromJson(json)->recaps.size(), 1u);
}

// Each line is placed by its whole second since the fight's start. Ilsa's blows of 40, 30 and 20
// all fall in second 1 and give 90, and her effective heals of 600 and 100 fall in second 2 and
// give 700.
TEST(ActorDetail, SecondsHealersTanksAndTargets) {
  std::string text = at(T0, kOwner, "", "", kEnter);
  text += hit(T0 + 100, kOwner, kBoss, "100 energy {1}");
  text += hit(T0 + 1100, kHealer, kAdd, "40 energy {1}");
  text += hit(T0 + 1200, kHealer, kBoss, "30 energy {1}");
  text += hit(T0 + 1300, kHealer, kAdd, "20 energy {1}");
  text += heal(T0 + 2100, kHealer, kTank, "900 ~600");
  text += heal(T0 + 2200, kHealer, kTank, "100");
  // Eight blows on the tank: 2 hits (one on a shield), a miss, a dodge, two parries, a deflect,
  // a resist.
  const char* blows[] = {"500 energy {1}", "300 energy {1} -shield {4} (200 absorbed {2})",
                         "0 -miss {5}",    "0 -dodge {6}",
                         "0 -parry {7}",   "0 -Parry {7}",
                         "0 -deflect {8}", "0 -resist {9}"};
  int64_t ms = T0 + 3000;
  // The time moves on before each blow, so they run from 3100 to 3800 ms and all fall in second 3.
  for (const char* b : blows) text += hit(ms += 100, kBoss, kTank, b);
  CombatLogSession s = read(text);
  StoredFight stored = toStored(s, s.fights()[0]);

  const ActorSeconds* dax = stored.actorTimelines.find("Dax Kerrin");
  const ActorSeconds* ilsa = stored.actorTimelines.find("Ilsa");
  const ActorSeconds* rook = stored.actorTimelines.find("Rook");
  ASSERT_TRUE(dax && ilsa && rook);
  ASSERT_EQ(dax->size(), 1u);  // trailing zero seconds are left out
  EXPECT_EQ((*dax)[0].damage, 100);
  ASSERT_EQ(ilsa->size(), 3u);
  EXPECT_EQ((*ilsa)[1].damage, 90);
  EXPECT_EQ((*ilsa)[2].healing, 700);
  // Seconds 0 to 2 are empty but kept, because the index is the second. Only zeros at the end are
  // cut.
  ASSERT_EQ(rook->size(), 4u);
  // 500 + 300. The 200 absorbed is reported apart and not taken off.
  EXPECT_EQ((*rook)[3].taken, 800);

  ASSERT_EQ(stored.healers.size(), 1u);
  EXPECT_EQ(stored.healers[0].key, "Ilsa");
  EXPECT_EQ(stored.healers[0].raw, 1000);
  EXPECT_EQ(stored.healers[0].effective, 700);
  EXPECT_EQ(stored.healers[0].overheal, 300);

  ASSERT_EQ(stored.tanks.size(), 1u);
  const TankDetail& tank = stored.tanks[0];
  EXPECT_EQ(tank.key, "Rook");
  EXPECT_EQ(tank.absorbed, 200);
  EXPECT_EQ(tank.attacks, 8);
  // Each rate is a share of all eight attacks, not of those that landed. "-parry" and "-Parry"
  // count as the same, which gives 2/8.
  EXPECT_DOUBLE_EQ(tank.miss, 1.0 / 8);
  EXPECT_DOUBLE_EQ(tank.dodge, 1.0 / 8);
  EXPECT_DOUBLE_EQ(tank.parry, 2.0 / 8);
  EXPECT_DOUBLE_EQ(tank.deflect, 1.0 / 8);
  EXPECT_DOUBLE_EQ(tank.resist, 1.0 / 8);
  EXPECT_DOUBLE_EQ(tank.shield, 1.0 / 8);

  const std::vector<TargetDamage>* targets = stored.targetDamage.find("Ilsa");
  ASSERT_TRUE(targets);
  ASSERT_EQ(targets->size(), 2u);
  // Sorted by damage, largest first: the guard's 40 + 20 stands before the boss's 30, and the boss
  // flag does not affect the order.
  EXPECT_EQ((*targets)[0].name, "Spire Guard");
  EXPECT_EQ((*targets)[0].damage, 60);
  EXPECT_FALSE((*targets)[0].boss);
  EXPECT_EQ((*targets)[1].name, "Nefra, Who Bars the Way");
  EXPECT_TRUE((*targets)[1].boss);

  // Digits run 0-9 then a-z: 90 = 2 * 36 + 18 is "2i" and 700 = 19 * 36 + 16 is "jg". A zero
  // second is left empty between its commas.
  std::string json = storedFightToJson(stored);
  // Seconds as base-36 texts: Ilsa's 90 damage at second 1 and 700 healing at second 2; the
  // owner's are the timeline's and are left out.
  EXPECT_NE(json.find(R"("Ilsa":{"damage":",2i","healing":",,jg","taken":""})"), std::string::npos)
      << json;
  EXPECT_EQ(json.find(R"("actorTimelines":{"Dax Kerrin")"), std::string::npos) << json;
  std::optional<StoredFight> back = storedFightFromJson(json);
  ASSERT_TRUE(back);
  EXPECT_EQ(storedFightToJson(*back), json);
  // The owner's seconds were not written under actorTimelines, so finding them here shows that the
  // reader restores them from the timeline.
  ASSERT_NE(back->actorTimelines.find("Dax Kerrin"), nullptr);
  EXPECT_EQ((*back->actorTimelines.find("Dax Kerrin"))[0].damage, 100);
}

TEST(ActorDetail, TargetListsKeepTheLargestTen) {
  std::string text = at(T0, kOwner, "", "", kEnter);
  for (int i = 1; i <= 12; ++i) {
    // Add i takes i * 10 damage, so the smallest two, Add 1 and Add 2, are the ones that fall off
    // the list.
    text += hit(T0 + 100 * i, kOwner, "Add " + std::to_string(i) + " {5}:" + std::to_string(i),
                std::to_string(i * 10));
  }
  CombatLogSession s = read(text);
  const StoredFight stored = toStored(s, s.fights()[0]);
  const std::vector<TargetDamage>* targets = stored.targetDamage.find("Dax Kerrin");
  ASSERT_TRUE(targets);
  ASSERT_EQ(targets->size(), TARGETS_PER_ACTOR);
  EXPECT_EQ(targets->front().name, "Add 12");
  EXPECT_EQ(targets->back().name, "Add 3");
}

TEST(StoredForm, AFightStoredBeforeTheDetailStillLoads) {
  // The stored form as the previous version wrote it: no outcome, pull or detail members.
  const std::string older =
      R"([{"id":"0-1","name":"Nefra","isBoss":true,"startedAt":1,"durationMs":1000,)"
      R"("rows":[],"deaths":[{"at":5,"name":"Ilsa"}],"abilities":{},"timeline":[],"live":false}])";
  std::optional<std::vector<StoredFight>> fights = storedFightsFromJson(older);
  ASSERT_TRUE(fights);
  ASSERT_EQ(fights->size(), 1u);
  const StoredFight& f = (*fights)[0];
  EXPECT_EQ(f.outcome, std::nullopt);
  EXPECT_EQ(f.pull, std::nullopt);
  ASSERT_EQ(f.recaps.size(), 1u);
  EXPECT_TRUE(f.recaps[0].empty());
  EXPECT_TRUE(f.actorTimelines.empty() && f.healers.empty() && f.tanks.empty());
  // Written back, it keeps exactly its old shape.
  EXPECT_EQ(storedFightsToJson(*fights), older);
}

// Real logs are Windows-1252; as text each byte is one character (Latin-1 into UTF-8).
std::string realLog(const std::string& name) {
  std::ifstream in(std::filesystem::path(KEZO_CORPUS_DIR) / name, std::ios::binary);
  std::string out;
  // The empty braces are the end-of-stream iterator. The temporary string lives until the loop
  // ends.
  for (char c : std::string(std::istreambuf_iterator<char>(in), {})) {
    // char may be signed, and then a byte such as 0xE9 would be negative, pass the test below and
    // be copied as is.
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      // A byte from 0x80 up becomes two: 0xE9 gives 0xC3 and 0xA9.
      out += static_cast<char>(0xc0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3f));
    }
  }
  return out;
}

TEST(RealLogs, BossFightsFlaggedAsLoggedWithKillOrWipeAndPulls) {
  struct Boss {
    std::string name;
    std::string outcome;
    int64_t pull;
  };
  // This is a healer's log of the older format: it holds only the lines its writer took part in,
  // and none of the bosses' deaths, so every boss fight reads as a wipe.
  const std::vector<Boss> expected = {
      {"Nefra, Who Bars the Way", "wipe", 1}, {"Grob'thok, Who Feeds the Forge", "wipe", 1},
      {"Corruptor Zero", "wipe", 1},          {"Dread Master Brontes", "wipe", 1},
      {"Dread Master Brontes", "wipe", 2},    {"Dread Master Brontes", "wipe", 3},
      {"Dread Master Brontes", "wipe", 4},
  };
  CombatLogSession s = read(realLog("combat_2021-07-08_18_01_16_092816.txt"));
  std::vector<Boss> bosses;
  for (const Fight& f : s.fights()) {
    FightSummary summary = summarize(s, f);
    if (!summary.isBoss) continue;
    // Guards the two dereferences below: a boss fight that is closed must have both an outcome and
    // a number.
    ASSERT_TRUE(summary.outcome && summary.pull) << summary.name;
    bosses.push_back({summary.name, *summary.outcome, *summary.pull});
    // The summary's name has to be a key of the fight's targets, which fails if the title were
    // shortened or respelled.
    EXPECT_NE(f.targets.find(summary.name), nullptr) << "named as logged";
  }
  ASSERT_EQ(bosses.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(bosses[i].name, expected[i].name) << i;
    EXPECT_EQ(bosses[i].outcome, expected[i].outcome) << i;
    EXPECT_EQ(bosses[i].pull, expected[i].pull) << i;
  }
  for (const Fight& f : s.fights()) {
    // Recaps and deaths run in parallel, one recap per death even when it is empty, so the loop
    // may use one index for both.
    ASSERT_EQ(f.recaps.size(), f.deaths.size());
    for (std::size_t i = 0; i < f.recaps.size(); ++i) {
      EXPECT_LE(f.recaps[i].size(), RECAP_LIMIT);
      for (const RecapEntry& e : f.recaps[i]) {
        EXPECT_GE(e.before, 0) << f.deaths[i].name;
        EXPECT_LE(e.before, RECAP_WINDOW_MS) << f.deaths[i].name;
      }
    }
  }
  // The other two logs hold no boss of the list and no target with a known health.
  for (const char* name :
       {"combat_2021-07-15_20_26_17_454472.txt", "combat_2021-07-27_20_47_19_588682.txt"}) {
    CombatLogSession other = read(realLog(name));
    for (const Fight& f : other.fights()) EXPECT_FALSE(summarize(other, f).isBoss) << name;
  }
}

}  // namespace
}  // namespace kezo
