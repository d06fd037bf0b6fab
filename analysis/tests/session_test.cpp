/*
 * Feeds hand-built log text and real logs to CombatLogSession and checks which lines count, when
 * fights open and close, and what each fight adds up. Small builders turn a time, two actors, an
 * ability and an effect into one line; tests join such lines, feed them whole or in pieces, then
 * look at the open fight or, after finish, at the kept ones. One helper flattens a session to text
 * so that two runs compare at once, and another records callbacks. Callbacks that need the session
 * reach it through a pointer, which must be set before the first feed.
 */
#include "kezo/session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace kezo {
namespace {

const std::string kOwner = "@Dax Kerrin#690000850855685|(0.00,0.00,0.00,0.00)|(380000/400000)";
const std::string kMate = "@Ilsa#690000850855686|(0.00,0.00,0.00,0.00)|(300000/300000)";
// A companion is written as its player, a slash and its own name. It is kept as a separate actor
// under "Dax Kerrin/Lokin", with the player as its owner.
const std::string kComp = "@Dax Kerrin#690000850855685/Lokin {3915326998069248}:87001";
const std::string kBoss = "Vorrkh {900000801507111}:4001|(0.00,0.00,0.00,0.00)|(9000000/9800000)";
// Same name and id as kBoss but another instance and a larger maximum, to show that targets are
// merged by name and keep the larger maximum.
const std::string kBoss2 = "Vorrkh {900000801507111}:4002|(0.00,0.00,0.00,0.00)|(100/9900000)";
// Has no health part, so the target's maximum must stay unset.
const std::string kAdd = "Spire Guard {900000801507112}:4003";

const std::string kDamage = "ApplyEffect {836045448945477}: Damage {836045448945501}";
const std::string kHeal = "ApplyEffect {836045448945477}: Heal {836045448945500}";
const std::string kEnter = "Event {836045448945472}: EnterCombat {836045489733632}";
const std::string kExit = "Event {836045448945472}: ExitCombat {836045489733633}";
const std::string kDeath = "Event {836045448945472}: Death {836045448945493}";
// Neither damage nor healing, so such a line can add only the threat in its tail.
const std::string kTaunt = "ApplyEffect {836045448945477}: Taunt {8}";
// The area's name is made of both texts without their ids: "Hollow Spire 8 Player Master".
const std::string kArea =
    "AreaEntered {836045448953664}: Hollow Spire {833571547775792} 8 Player Master "
    "{836045448953652}";

// One log line at a session time of day, in ms.
std::string at(int64_t ms, const std::string& source, const std::string& target,
               const std::string& ability, const std::string& effect,
               const std::string& tail = "") {
  char clock[32];
  // Splits the time into clock fields: 36061005 becomes 10:01:01.005. Times from a full day up
  // would give an hour of 24 or more, so the midnight tests write the small clock time itself.
  std::snprintf(clock, sizeof clock, "%02lld:%02lld:%02lld.%03lld",
                static_cast<long long>(ms / 3600000), static_cast<long long>(ms / 60000 % 60),
                static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
  return std::string("[") + clock + "] [" + source + "] [" + target + "] [" + ability + "] [" +
         effect + "]" + tail + "\n";
}

const int64_t T0 = 36000000;  // 10:00:00.000

// The value is placed in parentheses as given, so it can hold a crit star, a mitigation or even
// text that is no number.
std::string hit(int64_t ms, const std::string& source, const std::string& target,
                const std::string& value, const std::string& ability = "Slash {1}") {
  return at(ms, source, target, ability, kDamage, " (" + value + ")");
}

// The ids, bounds and contents of the kept fights, for comparing whole runs.
std::string describe(const CombatLogSession& s) {
  // An unset owner or area prints as "-" and no open fight as 0. Actors and targets are printed in
  // stored order, so a difference in order alone also counts as a difference.
  std::ostringstream out;
  out << "read=" << s.linesRead() << " skipped=" << s.linesSkipped()
      << " owner=" << s.owner().value_or("-") << " area=" << s.area().value_or("-")
      << " open=" << (s.current() ? s.current()->id : 0) << "\n";
  for (const Fight& f : s.fights()) {
    out << f.id << " " << f.start << "-" << f.end << " last=" << f.lastActivity
        << " ended=" << f.ended << " tl=" << f.timeline.size() << " deaths=" << f.deaths.size();
    for (const auto& [key, a] : f.actors) {
      out << " [" << key << " d=" << a.damage << " h=" << a.healing << " t=" << a.damageTaken
          << " th=" << a.threat << "]";
    }
    for (const auto& [name, t] : f.targets) out << " {" << name << " " << t.damage << "}";
    out << "\n";
  }
  return out.str();
}

// Keeps ids and names instead of references, so the lists can be read after fights are closed or
// dropped.
struct Recorder {
  std::vector<int64_t> started;
  std::vector<int64_t> ended;
  std::vector<std::string> areas;
  SessionEvents events() {
    SessionEvents e;
    // The lambdas hold this object's address, so a Recorder must stay in place and outlive the
    // session's feeding. The tests declare it before the session for that reason.
    e.onFightStart = [this](const Fight& f) { started.push_back(f.id); };
    e.onFightEnd = [this](const Fight& f) { ended.push_back(f.id); };
    e.onArea = [this](const std::string& a) { areas.push_back(a); };
    return e;
  }
};

// A log with an area, a discipline, three fights and some noise.
std::string scenarioLog() {
  std::string log;
  log += at(T0 - 5000, kOwner, "", "", kArea);
  log += at(T0 - 4000, kOwner, "", "",
            "DisciplineChanged {836045448953665}: Gunner Class {1}/Arc Discipline {2}");
  log += at(T0, kOwner, "", "", kEnter);
  // The star makes this a critical hit of 1000 in second 0.
  log += hit(T0 + 100, kOwner, kBoss, "1000* energy {3}", "Grav Round {4}");
  log += hit(T0 + 900, kBoss, kOwner, "0 -dodge {5}", "Claw {6}");
  log += hit(T0 + 1500, kBoss, kComp, "700 kinetic {3} (200 absorbed {7})", "Claw {6}");
  // Heals 500 raw and 300 effective, and the number in angle brackets adds 150 threat to the
  // companion.
  log += at(T0 + 1600, kComp, kOwner, "Heal Shot {9}", kHeal, " (500 ~300) <150>");
  // One line that is rejected and one blank line that is not counted at all.
  log += "not a combat line\r\n\r\n";
  log += hit(T0 + 2500, kComp, kAdd, "250");
  log += at(T0 + 3000, kBoss, kComp, "", kDeath);
  log += at(T0 + 8000, kOwner, "", "", kExit);
  log += hit(T0 + 40000, kMate, kBoss2, "300");  // a group mate alone opens nothing
  // Damage taken by the owner opens the second fight.
  log += hit(T0 + 41000, kBoss2, kOwner, "90");
  log += hit(T0 + 90000, kOwner, kBoss2, "10");  // idle gap: the second fight closes first
  // Comes 5 s after the last hit, so not the idle limit but this line closes the third fight and
  // opens a fourth.
  log += at(T0 + 95000, kOwner, "", "", kEnter);
  log += at(T0 + 96000, kOwner, "", "", kExit);  // empty: dropped
  return log;
}

TEST(SessionFeed, HandlesALineOnceWhenItsLineFeedArrives) {
  CombatLogSession s;
  std::string line = at(T0, kOwner, "", "", kEnter);
  s.feed(line.substr(0, 20));
  EXPECT_EQ(s.linesRead(), 0);
  // Feeds everything up to the line feed, but not the line feed itself: 20 characters are already
  // in, and one is held back.
  s.feed(line.substr(20, line.size() - 21));
  EXPECT_EQ(s.linesRead(), 0);
  s.feed("\n");
  EXPECT_EQ(s.linesRead(), 1);

  std::string last = hit(T0 + 100, kOwner, kBoss, "5");
  last.pop_back();
  s.feed(last);
  EXPECT_EQ(s.linesRead(), 1);
  // flush reads the buffered text as a line although no line feed came. The buffer is empty
  // afterwards, so the second flush counts nothing.
  s.flush();
  EXPECT_EQ(s.linesRead(), 2);
  s.flush();
  EXPECT_EQ(s.linesRead(), 2);
  ASSERT_TRUE(s.current());
  EXPECT_EQ(s.current()->actors.find("Dax Kerrin")->damage, 5);
}

TEST(SessionFeed, CountsParsedAndRejectedLinesButNotBlankOnes) {
  CombatLogSession s;
  // The wide space and the no-break space are several bytes each in UTF-8, and a line made only of
  // them is blank too.
  s.feed("\n   \n\t\r\n\u3000\u00a0\n\r\n");
  EXPECT_EQ(s.linesRead(), 0);
  EXPECT_EQ(s.linesSkipped(), 0);
  // The first two lines are rejected, the second only for its leading space. The third is accepted
  // although all its fields are empty and it ends in a carriage return.
  s.feed("hello\n [10:00:00.000] [] [] [] []\n[10:00:00.000] [] [] [] []\r\n");
  EXPECT_EQ(s.linesRead(), 1);
  EXPECT_EQ(s.linesSkipped(), 2);
  // Blank text left in the buffer is ignored at the end, while the broken line after it is counted
  // as skipped.
  s.feed("  \t");
  s.finish();
  EXPECT_EQ(s.linesSkipped(), 2);
  s.feed("[bad");
  s.finish();
  EXPECT_EQ(s.linesSkipped(), 3);
}

TEST(SessionFeed, PiecesOfAnySizeGiveTheSameFightsAsTheWholeText) {
  const std::string log = scenarioLog();
  CombatLogSession whole;
  whole.feed(log);
  whole.finish();
  const std::string expected = describe(whole);

  CombatLogSession bytes;
  // Each view points at the loop variable, which changes at once, so the session must copy
  // whatever it holds back.
  for (char c : log) bytes.feed(std::string_view(&c, 1));
  bytes.finish();
  EXPECT_EQ(describe(bytes), expected);

  // With callbacks the session moves unread text into its buffer before each one; the result
  // must not change.
  std::mt19937 rng(7);
  // The fixed seed gives the same cuts on each run with the same library, so a failure can be
  // repeated.
  for (int round = 0; round < 20; ++round) {
    Recorder rec;
    CombatLogSession pieces(rec.events());
    std::size_t pos = 0;
    while (pos < log.size()) {
      // Zero is in the range on purpose, so that empty pieces are fed as well.
      std::size_t n = std::uniform_int_distribution<std::size_t>(0, 300)(rng);
      // substr stops at the end of the log, so the last piece may be shorter than n.
      pieces.feed(std::string_view(log).substr(pos, n));
      pos += n;
    }
    pieces.finish();
    EXPECT_EQ(describe(pieces), expected);
    EXPECT_EQ(rec.ended, (std::vector<int64_t>{1, 2, 3}));
  }
}

TEST(SessionFeed, ScenarioGivesTheExpectedFights) {
  Recorder rec;
  CombatLogSession s(rec.events());
  s.feed(scenarioLog());
  s.finish();
  EXPECT_EQ(s.owner(), "Dax Kerrin");
  EXPECT_EQ(s.area(), "Hollow Spire 8 Player Master");
  EXPECT_EQ(s.discipline(), "Gunner Class / Arc Discipline");
  // Fifteen accepted lines. The rejected one is counted apart and is not part of this number.
  EXPECT_EQ(s.linesRead(), 15);
  EXPECT_EQ(s.linesSkipped(), 1);
  // The start callback fires before it is known whether the fight will hold anything, so fight 4
  // is announced but gets no end callback.
  EXPECT_EQ(rec.started, (std::vector<int64_t>{1, 2, 3, 4}));
  EXPECT_EQ(rec.ended, (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(rec.areas, (std::vector<std::string>{"Hollow Spire 8 Player Master"}));
  ASSERT_EQ(s.fights().size(), 3u);
  EXPECT_EQ(s.fightById(4), nullptr);  // dropped, its id not reused
  // fightAt takes a position and fightById an id. Position 2 holds id 3.
  EXPECT_EQ(s.fightAt(2)->id, 3);

  const Fight& f = s.fights()[0];
  EXPECT_EQ(f.owner, "Dax Kerrin");
  EXPECT_EQ(f.area, "Hollow Spire 8 Player Master");
  EXPECT_EQ(f.start, T0);
  // Set by the companion's hit. The death at 3000 is not activity.
  EXPECT_EQ(f.lastActivity, T0 + 2500);
  EXPECT_EQ(f.end, T0 + 8000);  // ExitCombat after the last hit
  EXPECT_TRUE(f.ended);

  const ActorStats* owner = f.actors.find("Dax Kerrin");
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(owner->kind, ActorKind::Player);
  EXPECT_EQ(owner->damage, 1000);
  EXPECT_EQ(owner->damageTaken, 0);
  const AbilityStats* grav = owner->damageAbilities.find("Grav Round");
  ASSERT_NE(grav, nullptr);
  EXPECT_EQ(grav->hits, 1);
  EXPECT_EQ(grav->crits, 1);
  const AbilityStats* dodged = owner->takenAbilities.find("Claw");
  ASSERT_NE(dodged, nullptr);
  // An avoided blow counts as a miss under its ability and not as a hit, and adds no damage.
  EXPECT_EQ(dodged->misses, 1);
  EXPECT_EQ(dodged->hits, 0);

  const ActorStats* comp = f.actors.find("Dax Kerrin/Lokin");
  ASSERT_NE(comp, nullptr);
  EXPECT_EQ(comp->kind, ActorKind::Companion);
  EXPECT_EQ(comp->owner, "Dax Kerrin");
  EXPECT_EQ(comp->name, "Lokin");
  // The full 700 counts as damage taken. The 200 absorbed is recorded beside it and not
  // subtracted.
  EXPECT_EQ(comp->damageTaken, 700);
  EXPECT_EQ(comp->absorbedTaken, 200);
  // healing holds the effective part, and rawHealing holds the amount before overheal is taken
  // off.
  EXPECT_EQ(comp->healing, 300);
  EXPECT_EQ(comp->rawHealing, 500);
  EXPECT_EQ(comp->threat, 150);
  EXPECT_EQ(comp->damage, 250);
  EXPECT_EQ(comp->deaths, 1);
  EXPECT_EQ(comp->healAbilities.find("Heal Shot")->total, 300);

  ASSERT_EQ(f.deaths.size(), 1u);
  // Counted from the fight's start, unlike start and end, which are session times.
  EXPECT_EQ(f.deaths[0].at, 3000);
  EXPECT_EQ(f.deaths[0].name, "Lokin");
  // Names the ability and, in parentheses, the source of the last blow that reached the victim.
  EXPECT_EQ(f.deaths[0].killedBy, "Claw (Vorrkh)");

  // Seconds run up to the last activity: 2500 ms falls in second 2, so there are three. The exit
  // at 8000 ms adds none.
  ASSERT_EQ(f.timeline.size(), 3u);
  EXPECT_EQ(f.timeline[0].damage, 1000);
  EXPECT_EQ(f.timeline[0].groupDamage, 1000);
  EXPECT_EQ(f.timeline[0].taken, 0);    // a dodge is a hit of nothing
  EXPECT_EQ(f.timeline[1].taken, 0);    // the companion's damage taken is not the owner's
  EXPECT_EQ(f.timeline[1].healing, 0);  // nor its healing
  // The companion's hit of 250 counts for the group but not for the owner.
  EXPECT_EQ(f.timeline[2].damage, 0);
  EXPECT_EQ(f.timeline[2].groupDamage, 250);

  ASSERT_EQ(f.targets.size(), 2u);
  EXPECT_EQ(f.targets.find("Vorrkh")->maxHp, 9800000);
  EXPECT_EQ(f.targets.find("Spire Guard")->damage, 250);
  EXPECT_FALSE(f.targets.find("Spire Guard")->maxHp);

  // The second fight opened on damage taken by the owner; the mate's earlier hit did not open it.
  const Fight& second = s.fights()[1];
  EXPECT_EQ(second.start, T0 + 41000);
  EXPECT_EQ(second.end, T0 + 41000);
  EXPECT_EQ(s.fights()[2].start, T0 + 90000);
}

// The clock holds no date, so a new day is inferred from a backward jump. From 86399000 to 1000 is
// 86,398,000 ms back, more than 43,200,000, and one day is added.
TEST(SessionTime, RollsOverMidnightOnlyForAJumpOfMoreThanHalfADay) {
  struct Case {
    int64_t first;
    int64_t second;
    int64_t sessionTime;
  };
  const Case cases[] = {
      {86399000, 1000, 86401000},      // 23:59:59.000 then 00:00:01.000
      {43200000, 0, 0},                // exactly half a day back: same day
      {43200001, 0, 86400000},         // a little more: the next day
      {36000000, 32400000, 32400000},  // an hour back: kept as written
  };
  for (const Case& c : cases) {
    CombatLogSession s;
    // The effect "X" means nothing to the session, which shows that each parsed line moves the
    // time, not only those that count for a fight.
    s.feed(at(c.first, "", "", "", "X") + at(c.second, "", "", "", "X"));
    EXPECT_EQ(s.now(), c.sessionTime) << c.first << " " << c.second;
  }
  CombatLogSession twice;
  // Two jumps back: 86000000 to 1000 starts day one, and 50000000 to 2000 is 49,998,000 ms back
  // and starts day two. The step forward between them adds nothing.
  twice.feed(at(86000000, "", "", "", "X") + at(1000, "", "", "", "X") +
             at(50000000, "", "", "", "X") + at(2000, "", "", "", "X"));
  EXPECT_EQ(twice.now(), 2 * 86400000 + 2000);
}

// The third and fourth parts of a case differ on purpose: a fight that opens but records nothing
// is started, yet not kept. So EnterCombat alone expects an empty text and one start.
TEST(SessionFights, OpenAndCloseOnTheRightLines) {
  struct Case {
    const char* why;
    std::string log;
    std::string kept;  // "id:start-end" per kept fight, session times relative to T0
    std::size_t started;
  };
  const std::string damage = hit(T0 + 1000, kOwner, kBoss, "100");
  // The idle cases count from the hit at 1000: a line at 21000 is exactly 20 s later and stays in
  // the fight, and 21001 closes it. A heal at 15000 restarts the count, so a hit at 30000 still
  // belongs; a death at 15000 does not, so the same hit opens a new fight.
  const Case cases[] = {
      {"EnterCombat alone is dropped",
       at(T0, kOwner, "", "", kEnter) + at(T0 + 9000, kOwner, "", "", kExit), "", 1},
      {"threat only is kept",
       at(T0, kOwner, "", "", kEnter) + at(T0 + 500, kOwner, kBoss, "Taunt {2}", kTaunt, " <900>"),
       "1:0-0", 1},
      {"npc threat is not",
       at(T0, kOwner, "", "", kEnter) + at(T0 + 500, kBoss, kOwner, "Taunt {2}", kTaunt, " <9>"),
       "", 1},
      {"another player's EnterCombat once the owner is set",
       at(T0 - 100, kOwner, "", "", kArea) + at(T0, kMate, "", "", kEnter), "", 0},
      {"a companion's EnterCombat", at(T0, kComp, "", "", kEnter), "", 0},
      {"the first player is the owner while unset",
       at(T0, kMate, "", "", kEnter) + hit(T0 + 100, kMate, kBoss, "1"), "1:0-100", 1},
      {"owner's damage opens without EnterCombat", damage, "1:1000-1000", 1},
      {"damage taken by the owner opens", hit(T0 + 1000, kBoss, kOwner, "100"), "1:1000-1000", 1},
      {"a companion alone opens nothing", hit(T0, kComp, kBoss, "100"), "", 0},
      {"another player's ExitCombat is ignored",
       at(T0 - 100, kOwner, "", "", kArea) + damage + at(T0 + 2000, kMate, "", "", kExit) +
           hit(T0 + 3000, kOwner, kBoss, "1"),
       "1:1000-3000", 1},
      {"ExitCombat ends the fight at its own time", damage + at(T0 + 6000, kOwner, "", "", kExit),
       "1:1000-6000", 1},
      {"EnterCombat while open starts a new fight",
       damage + at(T0 + 3000, kOwner, "", "", kEnter) + hit(T0 + 4000, kOwner, kBoss, "1"),
       "1:1000-1000 2:3000-4000", 2},
      {"a line more than 20 s later closes at last activity and may open the next",
       damage + hit(T0 + 21001, kOwner, kBoss, "1"), "1:1000-1000 2:21001-21001", 2},
      {"exactly 20 s later keeps the fight open", damage + hit(T0 + 21000, kOwner, kBoss, "1"),
       "1:1000-21000", 1},
      {"an NPC healing an NPC is activity",
       damage + at(T0 + 15000, kBoss, kAdd, "Mend {3}", kHeal, " (50)") +
           hit(T0 + 30000, kOwner, kBoss, "1"),
       "1:1000-30000", 1},
      {"a death line is not activity",
       damage + at(T0 + 15000, kBoss, kAdd, "", kDeath) + hit(T0 + 30000, kOwner, kBoss, "1"),
       "1:1000-1000 2:30000-30000", 2},
      {"AreaEntered closes at last activity",
       damage + at(T0 + 5000, kOwner, "", "", kArea) + hit(T0 + 6000, kOwner, kBoss, "1"),
       "1:1000-1000 2:6000-6000", 2},
      {"a damage line without value opens but adds nothing",
       at(T0, kOwner, kBoss, "Slash {1}", kDamage, " (oops)"), "", 1},
      {"effect name alone identifies damage",
       at(T0, kOwner, kBoss, "Slash", "ApplyEffect: Damage", " (5)"), "1:0-0", 1},
      {"effect id alone identifies damage",
       at(T0, kOwner, kBoss, "Slash", "ApplyEffect {1}: Schaden {836045448945501}", " (5)"),
       "1:0-0", 1},
      {"damage must be ApplyEffect",
       at(T0, kOwner, kBoss, "Slash", "RemoveEffect {2}: Damage {836045448945501}", " (5)"), "", 0},
  };
  for (const Case& c : cases) {
    Recorder rec;
    CombatLogSession s(rec.events());
    s.feed(c.log);
    s.finish();
    std::string kept;
    for (const Fight& f : s.fights()) {
      // Times are written relative to T0, so "1:1000-6000" is fight 1 from 1000 to 6000 ms.
      kept += (kept.empty() ? "" : " ") + std::to_string(f.id) + ":" +
              std::to_string(f.start - T0) + "-" + std::to_string(f.end - T0);
    }
    EXPECT_EQ(kept, c.kept) << c.why;
    EXPECT_EQ(rec.started.size(), c.started) << c.why;
    // The end callback fires once per kept fight and not for dropped ones.
    EXPECT_EQ(rec.ended.size(), s.fights().size()) << c.why;
  }
}

TEST(SessionFights, FriendlyFireAndSelfDamageCountOnlyAsActivity) {
  CombatLogSession s;
  s.feed(hit(T0, kOwner, kBoss, "10"));
  // The owner's own companion as target: no damage is recorded on either side, but the time still
  // extends the fight.
  s.feed(hit(T0 + 2500, kOwner, kComp, "99"));
  // "=" in the target field stands for the source itself.
  s.feed(hit(T0 + 4500, kOwner, "=", "77"));
  s.feed(hit(T0 + 4600, kOwner, "", "55"));  // no target: damage done, no TargetStats
  s.finish();
  ASSERT_EQ(s.fights().size(), 1u);
  const Fight& f = s.fights()[0];
  // The last line at 4600 ms falls in second 4, so five seconds exist although the friendly blows
  // put nothing in theirs.
  EXPECT_EQ(f.timeline.size(), 5u);
  EXPECT_EQ(f.lastActivity, T0 + 4600);
  // 10 on the boss plus 55 without a target. The 99 and the 77 are left out.
  EXPECT_EQ(f.actors.find("Dax Kerrin")->damage, 65);
  EXPECT_EQ(f.actors.find("Dax Kerrin")->damageTaken, 0);
  EXPECT_EQ(f.actors.find("Dax Kerrin/Lokin"), nullptr);
  EXPECT_EQ(f.targets.size(), 1u);
  EXPECT_EQ(f.timeline[4].damage, 55);
}

TEST(SessionFights, MissesAndZeroHitsAndKilledBy) {
  CombatLogSession s;
  s.feed(hit(T0, kBoss, kOwner, "120", "Claw {1}"));
  s.feed(hit(T0 + 100, kAdd, kOwner, "0 -parry {2}", "Stab {3}"));  // a miss: killer unchanged
  // Zero without a mitigation word is a hit, so it counts in hits and replaces the Claw as the
  // last blow. The parry before it does neither.
  s.feed(hit(T0 + 200, kAdd, kOwner, "0", "Poke {4}"));             // a hit of nothing
  s.feed(at(T0 + 300, kBoss, kOwner, "", kDeath));
  s.feed(at(T0 + 400, "", kMate, "", kDeath));      // no damage taken yet: no killer
  s.feed(at(T0 + 500, kOwner, kBoss, "", kDeath));  // an NPC's death is not recorded
  s.feed(hit(T0 + 600, "", kMate, "5", ""));        // no source, no ability: the effect names it
  s.feed(at(T0 + 700, "", kMate, "", kDeath));
  s.finish();
  const Fight& f = s.fights()[0];
  const ActorStats* owner = f.actors.find("Dax Kerrin");
  EXPECT_EQ(owner->takenAbilities.find("Stab")->misses, 1);
  EXPECT_EQ(owner->takenAbilities.find("Stab")->hits, 0);
  EXPECT_EQ(owner->takenAbilities.find("Poke")->hits, 1);
  EXPECT_EQ(owner->takenAbilities.find("Poke")->max, 0);
  EXPECT_EQ(owner->takenAbilities.find("Claw")->max, 120);
  EXPECT_EQ(owner->deaths, 1);
  // The owner once and Ilsa twice. The boss's death is not in the list.
  ASSERT_EQ(f.deaths.size(), 3u);
  EXPECT_EQ(f.deaths[0].killedBy, "Poke (Spire Guard)");
  EXPECT_EQ(f.deaths[1].name, "Ilsa");
  EXPECT_FALSE(f.deaths[1].killedBy);
  // Without an ability the effect's name is used, and without a source the parentheses are left
  // out.
  EXPECT_EQ(f.deaths[2].killedBy, "Damage");
}

TEST(SessionFights, SameNamedTargetsAddUpAndKeepTheLargestMaximumHealth) {
  CombatLogSession s;
  s.feed(hit(T0, kOwner, kBoss, "10"));
  s.feed(hit(T0 + 1, kOwner, kBoss2, "20"));
  s.feed(hit(T0 + 2, kOwner, kBoss, "30"));
  // A maximum of 0 must not replace the larger one already seen, though the 40 damage still
  // counts.
  s.feed(hit(T0 + 3, kOwner, "Vorrkh {900000801507111}:4009|(0,0,0,0)|(1/0)", "40"));
  s.finish();
  const TargetStats* t = s.fights()[0].targets.find("Vorrkh");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->damage, 100);
  // The largest maximum wins, not the latest: after 9900000 the smaller 9800000 and the 0 are
  // ignored.
  EXPECT_EQ(t->maxHp, 9900000);
  EXPECT_EQ(s.fights()[0].targets.size(), 1u);
}

// The same health text on another target, or on the first target of the next fight, is that
// target's maximum too: what one target showed says nothing about the others.
TEST(SessionFights, EachTargetOfEachFightTakesItsOwnMaximumHealth) {
  const std::string other = "Shade {900000000004242}:4001|(0,0,0,0)|(5/9800000)";
  CombatLogSession s;
  // The second pair comes after the idle limit and so forms a new fight, with the two targets in
  // reverse order. Each of them is thus first once and second once.
  s.feed(hit(T0, kOwner, kBoss, "1") + hit(T0 + 1, kOwner, other, "1") +
         hit(T0 + 30000, kOwner, other, "1") + hit(T0 + 30001, kOwner, kBoss, "1"));
  s.finish();
  ASSERT_EQ(s.fights().size(), 2u);
  for (const Fight& f : s.fights()) {
    EXPECT_EQ(f.targets.find("Vorrkh")->maxHp, 9800000);
    EXPECT_EQ(f.targets.find("Shade")->maxHp, 9800000);
  }
}

TEST(SessionFights, ALineWrittenOutOfOrderDoesNotShrinkTheFight) {
  CombatLogSession s;
  s.feed(hit(T0, kOwner, kBoss, "1"));
  s.feed(hit(T0 + 5000, kOwner, kBoss, "1"));
  s.feed(hit(T0 + 4800, kOwner, kBoss, "1"));
  ASSERT_TRUE(s.current());
  EXPECT_EQ(s.current()->lastActivity, T0 + 5000);
  EXPECT_EQ(s.current()->end, T0 + 5000);
  // The latest activity at 5000 ms falls in second 5. The late line goes into second 4, which
  // already exists.
  EXPECT_EQ(s.current()->timeline.size(), 6u);
  EXPECT_EQ(s.current()->actors.find("Dax Kerrin")->damage, 3);
  // An idle line is measured from the latest activity, not the out-of-order one.
  s.feed(hit(T0 + 24900, kOwner, kBoss, "1"));
  // fights() includes the open fight, so one entry means that no second fight was started.
  EXPECT_EQ(s.fights().size(), 1u);
}

TEST(SessionFights, IdleClosingAndFinishCloseAtLastActivity) {
  Recorder rec;
  CombatLogSession s(rec.events());
  s.feed(hit(T0, kOwner, kBoss, "1"));
  // Exactly the limit is still not idle; one millisecond more is.
  s.closeIfIdle(T0 + IDLE_CLOSE_MS);
  EXPECT_TRUE(s.current());
  s.closeIfIdle(T0 + IDLE_CLOSE_MS + 1);
  EXPECT_FALSE(s.current());
  EXPECT_EQ(s.fights()[0].end, T0);
  EXPECT_EQ(rec.ended.size(), 1u);
  // With no fight open, both calls do nothing and fire no second end callback.
  s.closeOpenFight();
  s.finish();
  EXPECT_EQ(rec.ended.size(), 1u);

  // finish does not end the session's use: later text opens a new fight as before.
  s.feed(hit(T0 + 60000, kOwner, kBoss, "1"));
  s.closeOpenFight();
  EXPECT_FALSE(s.current());
  EXPECT_EQ(rec.ended.size(), 2u);
}

TEST(SessionFights, OwnerAreaAndDiscipline) {
  struct Case {
    const char* why;
    std::string log;
    std::optional<std::string> owner;
    std::optional<std::string> discipline;
  };
  // The double space is deliberate. The stored name has a single one.
  const std::string disc =
      "DisciplineChanged {836045448953665}: Gunner Class {1}/Arc  Discipline {2}";
  const Case cases[] = {
      {"discipline sets the owner", at(T0, kOwner, "", "", disc), "Dax Kerrin",
       "Gunner Class / Arc Discipline"},
      {"another player's discipline is ignored",
       at(T0, kOwner, "", "", kArea) + at(T0 + 1, kMate, "", "", disc),
       "Dax Kerrin",
       {}},
      {"an NPC sets no owner", at(T0, kBoss, "", "", kArea), {}, {}},
      {"without source only an unset owner matches",
       at(T0, "", "", "", "DisciplineChanged {1}: Sage {2}"),
       {},
       "Sage"},
      {"detail without class", at(T0, kOwner, "", "", "DisciplineChanged {1}: {2}/Arc {3}"),
       "Dax Kerrin", "Arc"},
      {"the owner never changes",
       at(T0, kMate, "", "", kEnter) + at(T0 + 1, kOwner, "", "", disc),
       "Ilsa",
       {}},
  };
  // No finish is called, because owner and discipline are set as soon as their line is handled.
  for (const Case& c : cases) {
    CombatLogSession s;
    s.feed(c.log);
    EXPECT_EQ(s.owner(), c.owner) << c.why;
    EXPECT_EQ(s.discipline(), c.discipline) << c.why;
  }

  Recorder rec;
  CombatLogSession s(rec.events());
  // The first part has an id but no name and is left out. The tab and the no-break space in the
  // rest collapse into single spaces.
  s.feed(at(T0, kOwner, "", "", "AreaEntered {1}: {2} \t Veteran\u00a0 Mode {3}"));
  // An AreaEntered without a name still fires the callback and replaces the old area with an empty
  // text.
  s.feed(at(T0 + 1, kOwner, "", "", "AreaEntered {1}"));
  EXPECT_EQ(rec.areas, (std::vector<std::string>{"Veteran Mode", ""}));
  EXPECT_EQ(s.area(), "");
}

// A caller whose callback failed asks the session to stop; each later feed, flush or finish
// goes on from the next line, in order, and stops again at the next request.
TEST(SessionCallbacks, StopAfterLineLeavesTheRestForTheNextOperation) {
  CombatLogSession* self = nullptr;
  std::vector<int64_t> started;
  SessionEvents events;
  events.onFightStart = [&](const Fight& f) {
    started.push_back(f.id);
    self->stopAfterLine();
  };
  // The callback reads self only when a fight starts, so it is enough to set it after this line
  // and before feed.
  CombatLogSession s(std::move(events));
  self = &s;
  std::string last = hit(T0 + 90000, kOwner, kBoss, "4");
  last.pop_back();  // no line feed: only flush or finish reads it
  // The lines lie 30 s apart, so each opens a fight, and each start asks for a stop. One call
  // therefore handles one line.
  s.feed(hit(T0, kOwner, kBoss, "1") + hit(T0 + 30000, kOwner, kBoss, "2") +
         hit(T0 + 60000, kOwner, kBoss, "3") + last);
  EXPECT_EQ(s.linesRead(), 1);
  // Empty input still moves the session on, since unread lines are waiting in its buffer.
  s.feed("");
  EXPECT_EQ(s.linesRead(), 2);
  s.flush();
  EXPECT_EQ(s.linesRead(), 3);
  s.finish();  // reads the last line, whose fight start stops it before the fight is closed
  EXPECT_EQ(s.linesRead(), 4);
  ASSERT_NE(s.current(), nullptr);
  // Nothing is left to read, so this call only closes the fight that the last one had to leave
  // open.
  s.finish();
  EXPECT_EQ(s.current(), nullptr);
  EXPECT_EQ(started, (std::vector<int64_t>{1, 2, 3, 4}));
  ASSERT_EQ(s.fights().size(), 4u);
  EXPECT_EQ(s.fights()[3].actors.find("Dax Kerrin")->damage, 4);
}

TEST(SessionCallbacks, SeeAConsistentSession) {
  CombatLogSession* self = nullptr;
  std::vector<std::string> seen;
  const Fight* firstFight = nullptr;
  SessionEvents events;
  events.onFightStart = [&](const Fight& f) {
    if (!firstFight) firstFight = &f;
    // Compares addresses: the callback gets the session's own record and not a copy.
    EXPECT_EQ(self->current(), &f);
    EXPECT_FALSE(f.ended);
  };
  events.onFightEnd = [&](const Fight& f) {
    EXPECT_TRUE(f.ended);
    // The ended fight is already detached when the callback runs, and the next one is not open
    // yet.
    EXPECT_EQ(self->current(), nullptr);
    seen.push_back(std::to_string(f.id) + "@" + std::to_string(self->linesRead()));
  };
  CombatLogSession s(std::move(events));
  self = &s;
  std::string log = hit(T0, kOwner, kBoss, "1");
  for (int i = 1; i <= 200; ++i) log += hit(T0 + i * 30000, kOwner, kBoss, "1");
  s.feed(log);
  // Each fight ended while its successor's first line was handled; the held record of the first
  // fight stayed valid while 200 more were added.
  ASSERT_EQ(seen.size(), 200u);
  EXPECT_EQ(seen[0], "1@2");
  EXPECT_EQ(seen[199], "200@201");
  // Adding fights must not move earlier records in memory, or pointers held by callers would
  // dangle.
  EXPECT_EQ(firstFight, s.fightById(1));
  EXPECT_EQ(firstFight->actors.find("Dax Kerrin")->damage, 1);
}

TEST(SessionFights, TakeFightsLeavesTheOpenOne) {
  CombatLogSession s;
  s.feed(hit(T0, kOwner, kBoss, "1") + hit(T0 + 30000, kOwner, kBoss, "2") +
         hit(T0 + 60000, kOwner, kBoss, "3"));
  // Hands over the closed fights through pointers and takes them out of the session.
  auto taken = s.takeFights();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[1]->id, 2);
  ASSERT_EQ(s.fights().size(), 1u);
  // The open fight keeps its record and its id, so later lines still find it and fightById(3)
  // works after the removal.
  EXPECT_EQ(s.current(), &s.fights()[0]);
  s.finish();
  EXPECT_EQ(s.fightById(3)->actors.find("Dax Kerrin")->damage, 3);
}

TEST(SessionFeed, AMovedSessionCarriesOnWhereItStopped) {
  CombatLogSession s;
  std::string second = hit(T0 + 1000, kOwner, kBoss, "2");
  // Leaves the first 30 characters of the second line in the buffer. They have to move along, or
  // the rest would be rejected as a broken line.
  s.feed(hit(T0, kOwner, kBoss, "1") + second.substr(0, 30));
  CombatLogSession moved(std::move(s));
  moved.feed(second.substr(30));
  EXPECT_EQ(moved.current()->actors.find("Dax Kerrin")->damage, 3);
  EXPECT_EQ(s.current(), nullptr);  // NOLINT(bugprone-use-after-move): left empty on purpose
  // Closing on the emptied session must not touch the fight, which now belongs to moved.
  s.closeOpenFight();
  moved.finish();
  EXPECT_EQ(moved.fights()[0].end, T0 + 1000);
}

// Real logs are Windows-1252; as text each byte is one character (Latin-1 into UTF-8).
std::string latin1ToUtf8(const std::string& bytes) {
  std::string out;
  // Only bytes from 0x80 up need a second byte, so an eighth extra is a guess that saves some
  // growth, not a limit.
  out.reserve(bytes.size() + bytes.size() / 8);
  // Reading the bytes as unsigned keeps those from 0x80 up positive, so the comparison can pick
  // them out.
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xc0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  return out;
}

TEST(SessionCorpus, RealLogsLoseNoLine) {
  namespace fs = std::filesystem;
  const fs::path dir = KEZO_CORPUS_DIR;
  std::error_code ec;
  ASSERT_TRUE(fs::is_directory(dir, ec)) << "no real logs at " << dir;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".txt") continue;
    // Counts the logs so that a folder without any fails at the end instead of passing with
    // nothing checked.
    ++files;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text = latin1ToUtf8(
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    // Counted here with plain stream reading, independent of the session, so that a line lost by
    // the session cannot go unnoticed.
    int64_t nonBlank = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (line.find_first_not_of(" \t\r") != std::string::npos) ++nonBlank;
    }
    CombatLogSession s;
    s.feed(text);
    s.finish();
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_EQ(s.linesRead() + s.linesSkipped(), nonBlank);
    // The sum above would also hold if lines were rejected, so real logs must in addition parse
    // without a single rejection.
    EXPECT_EQ(s.linesSkipped(), 0);
    EXPECT_TRUE(s.owner());
    EXPECT_FALSE(s.fights().empty());
    for (const Fight& f : s.fights()) {
      EXPECT_TRUE(f.ended);
      EXPECT_FALSE(f.actors.empty());
      // The end may lie after the last activity, as ExitCombat sets it, but never before it.
      EXPECT_LE(f.start, f.lastActivity);
      EXPECT_LE(f.lastActivity, f.end);
    }

    // The same log in 4 KiB reads (as the follower gets it) gives the same fights.
    CombatLogSession pieces;
    for (std::size_t pos = 0; pos < text.size(); pos += 4096) {
      // A cut can fall inside a line or between the two bytes of one character, and the session
      // has to join both again.
      pieces.feed(std::string_view(text).substr(pos, 4096));
    }
    pieces.finish();
    EXPECT_EQ(describe(pieces), describe(s));
  }
  ASSERT_GT(files, 0) << "no logs in " << dir;
}

}  // namespace
}  // namespace kezo
