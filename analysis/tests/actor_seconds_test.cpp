#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kezo/fight.h"
#include "kezo/json.h"
#include "kezo/summary.h"

namespace kezo {
namespace {

// The damage of every second, as dense as the stored text holds it.
std::vector<double> damageBySecond(const ActorSeconds& seconds) {
  std::vector<double> out;
  for (std::size_t i = 0; i < seconds.size(); ++i) out.push_back(seconds[i].damage);
  return out;
}

// `zeros` empty seconds, then the given ones.
std::vector<double> after(std::size_t zeros, std::vector<double> tail) {
  std::vector<double> out(zeros, 0);
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

// A fight of `timelineSeconds` holding one actor's seconds, "Late": its stored text holds
// `expected`, and reading that text back gives the same seconds and the same text again.
void expectStoredAs(const ActorSeconds& late, std::size_t timelineSeconds,
                    const std::string& expected) {
  StoredFight fight;
  fight.id = "0-1";
  fight.name = "Crowd";
  fight.timeline.resize(timelineSeconds);
  fight.actorTimelines.findOrCreate("Late", [&] { return late; });
  std::string json = storedFightToJson(fight);
  EXPECT_NE(json.find(expected), std::string::npos) << json;
  std::optional<StoredFight> back = storedFightFromJson(json);
  ASSERT_TRUE(back);
  const ActorSeconds* read = back->actorTimelines.find("Late");
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->firstSecond(), late.firstSecond());
  EXPECT_EQ(damageBySecond(*read), damageBySecond(late));
  EXPECT_EQ(storedFightToJson(*back), json);
}

TEST(ActorSeconds, KeepsTheSecondsFromTheFirstActiveOneInAnyOrder) {
  struct Case {
    const char* what;
    std::vector<std::size_t> seconds;  // each gets 1 more damage, in this order
    std::size_t first;
    std::vector<double> damage;  // by second from 0
  };
  const Case cases[] = {
      {"nothing", {}, 0, {}},
      {"from the start", {0, 2}, 0, {1, 0, 1}},
      {"joined late", {500}, 500, after(500, {1})},
      {"a line written out of order", {7, 9, 5}, 5, after(5, {1, 0, 1, 0, 1})},
      {"the same second twice", {3, 3}, 3, after(3, {2})},
  };
  for (const Case& c : cases) {
    ActorSeconds seconds;
    for (std::size_t s : c.seconds) seconds.slot(s).damage += 1;
    EXPECT_EQ(seconds.firstSecond(), c.first) << c.what;
    EXPECT_EQ(damageBySecond(seconds), c.damage) << c.what;
    EXPECT_EQ(seconds.anyActivity(), !c.seconds.empty()) << c.what;
    // A second outside the kept ones reads as empty.
    EXPECT_EQ(seconds[100000].damage, 0) << c.what;
  }
}

TEST(ActorSeconds, TrimmedDropsEmptySecondsAtBothEndsOnly) {
  ActorSeconds seconds(std::vector<ActorPoint>{{}, {}, {5, 0, 0}, {}, {0, 0, 7}, {}, {}});
  EXPECT_EQ(seconds.firstSecond(), 2u);
  EXPECT_EQ(seconds.size(), 5u);
  EXPECT_EQ(seconds[2].damage, 5);
  EXPECT_EQ(seconds[3].damage, 0);
  EXPECT_EQ(seconds[4].taken, 7);
  EXPECT_TRUE(ActorSeconds(std::vector<ActorPoint>(4)).empty());
}

// Seconds kept from the first active one are written as the whole series always was: the empty
// seconds before it as empty entries.
TEST(ActorSeconds, StoredTextIsTheDenseSeries) {
  ActorSeconds late;
  late.slot(4).damage = 36;
  late.slot(6).healing = 1;
  ASSERT_EQ(late.firstSecond(), 4u);
  expectStoredAs(late, 0, R"("Late":{"damage":",,,,10","healing":",,,,,,1","taken":""})");
}

// Long runs of empty seconds (a late joiner, one blow a minute) are one entry each; the dense
// text of earlier versions, and hostile runs, still read as the seconds they stand for.
TEST(ActorSeconds, LongEmptyRunsAreWrittenAsOneEntry) {
  ActorSeconds late;
  late.slot(1999).damage = 361;
  late.slot(2001).damage = 2;
  late.slot(2010).damage = 3;
  late.slot(2010).healing = 1;
  ASSERT_EQ(late.firstSecond(), 1999u);
  expectStoredAs(late, 2011,
                 R"("Late":{"damage":"~1jj,a1,,2,~8,3","healing":"~1ju,1","taken":""})");

  // Read into a fight of 12 seconds.
  std::string timeline;
  for (int i = 0; i < 12; ++i) {
    timeline +=
        std::string(i > 0 ? "," : "") + R"({"damage":0,"healing":0,"taken":0,"groupDamage":0})";
  }
  struct Case {
    const char* series;
    std::vector<double> damage;
  };
  const Case cases[] = {
      {",,,,,,,,,,5", after(10, {5})},  // as earlier versions wrote it
      {"~a,5", after(10, {5})},
      {"~,5", after(1, {5})},  // a run without a length is one zero, like any unreadable entry
      {"~!,5", after(1, {5})},
      {"~zzzzzzzzzzzz,5", after(1, {5})},  // too long a length reads as one zero too
      {"2,~3,-1", {2, 0, 0, 0, -1}},
      {"~b,5", after(11, {5})},
      {"~c,5", {}},  // a run past the fight's last second ends the series
      {"3,~zzzzzzzzzz,5", {3}},
  };
  for (const Case& c : cases) {
    std::string text = std::string(R"({"id":"0-1","name":"x","isBoss":false,"startedAt":0,)") +
                       R"("durationMs":12000,"rows":[],"deaths":[],"abilities":{},"timeline":[)" +
                       timeline + R"(],"live":false,"actorTimelines":{"A":{"damage":")" + c.series +
                       R"(","healing":"","taken":""}}})";
    std::optional<StoredFight> parsed = storedFightFromJson(text);
    ASSERT_TRUE(parsed) << c.series;
    const ActorSeconds* a = parsed->actorTimelines.find("A");
    ASSERT_NE(a, nullptr) << c.series;
    EXPECT_EQ(damageBySecond(*a), c.damage) << c.series;
  }
}

}  // namespace
}  // namespace kezo
