#include "../src/field_memo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../src/line_event.h"

namespace kezo {
namespace {

// Each view of an event as (offset in the line, size), empty views as (0, 0): what a line read
// with the memo of earlier lines must share with the line read alone, down to where each part is.
std::vector<std::pair<long, std::size_t>> layout(const LineEvent& e, std::string_view line) {
  std::vector<std::pair<long, std::size_t>> out;
  auto add = [&](std::string_view v) {
    out.emplace_back(v.empty() ? 0 : v.data() - line.data(), v.size());
  };
  for (const ActorView* a : {&e.source, &e.target}) {
    add(a->name);
    add(a->owner);
    add(a->instance);
    add(a->hpText);
    add(a->maxHpText);
    out.emplace_back(static_cast<long>(a->kind), 0);
  }
  for (std::string_view v :
       {e.ability, e.abilityId, e.effectKind, e.effect, e.effectId, e.effectDetail}) {
    add(v);
  }
  out.emplace_back(e.hasSource + 2 * e.hasTarget + 4 * e.hasAbility, 0);
  return out;
}

TEST(FieldMemo, LinesReadAfterOthersReadAsTheyDoAlone) {
  const std::string effect = "[ApplyEffect {836045448945477}: Damage {836045448945501}]";
  const std::vector<std::string> lines = {
      "[10:00:00.000] [@Aa Bb#6900|(0,0,0,0)|(10/20)] [Boss {42}:4001|(0,0,0,0)|(5/9)] "
      "[Cut {7}] " +
          effect + " (5)",
      // The same names with other health; the boss now the source, the player the target.
      "[10:00:00.100] [Boss {42}:4001|(0,0,0,0)|(4/9)] [@Aa Bb#6900|(0,0,0,0)|(9/20)] "
      "[Cut {7}] " +
          effect + " (5)",
      // The same name bytes with spaces around them, and an actor whose name is blank.
      "[10:00:00.200] [ @Aa Bb#6900 |(1,1,1,1)|(8/20)] [ |(0,0,0,0)|(1/2)] [ Cut {7} ] " + effect +
          " (5)",
      "[10:00:00.300] [ |(0,0,0,0)|(1/2)] [@Aa Bb#6900/Pet {9}:3001|(0,0,0,0)|(3/4)] [Cut {7}] " +
          effect,
      // Names that differ only in their middle bytes.
      "[10:00:00.350] [@Abcdefgh X#12345678] [Abcdefgh X {12345678}] [Abcdefgh X {12345678}] "
      "[E {1}: Abcdefgh X {12345678}]",
      "[10:00:00.360] [@Abcdefgh Y#12345678] [Abcdefgh Y {12345678}] [Abcdefgh Y {12345678}] "
      "[E {1}: Abcdefgh Y {12345678}]",
      // A line break before an id unmakes it; the same field bytes read the same either way.
      "[10:00:00.400] [Boss\r {42}:4001] [=] [Cut\r {7}] [ApplyEffect {1}: Heal\r {2}] (1)",
      "[10:00:00.500] [Boss\r {42}:4001] [=] [Cut\r {7}] [ApplyEffect {1}: Heal\r {2}] (1)",
      "[10:00:00.600] [Boss {42}:4001] [=] [Cut {7}] [ApplyEffect {1}: Heal {2}] (1)",
      // Fields at and past the longest one remembered.
      "[10:00:00.700] [" + std::string(69, 'n') + " {1}] [=] [" + std::string(66, 'a') +
          " {2}] [E {3}: " + std::string(60, 'x') + " {4} detail]",
      "[10:00:00.800] [" + std::string(69, 'n') + " {1}] [=] [" + std::string(66, 'a') +
          " {2}] [E {3}: " + std::string(60, 'x') + " {4} detail]",
      "[10:00:00.900] [" + std::string(66, 'n') + " {1}] [=] [" + std::string(65, 'a') +
          " {2}] [E {3}: " + std::string(52, 'x') + " {4}]",
  };
  LineEvent warm;
  for (int round = 0; round < 2; ++round) {
    for (const std::string& text : lines) {
      // Each line read from its own copy, so that no view can reach an earlier line's bytes.
      const std::string line = text;
      LineEvent alone;
      ASSERT_EQ(scanLine(line, warm), scanLine(line, alone)) << line;
      EXPECT_EQ(layout(warm, line), layout(alone, line)) << line;
      EXPECT_EQ(warm.source.name, alone.source.name);
      EXPECT_EQ(warm.effect, alone.effect);
    }
  }
}

TEST(FieldMemo, RecallsOnlyTheSameBytes) {
  FieldTable table;
  const std::string field = "Boss {42}:4001";
  FieldParts parts{{std::string_view(field).substr(0, 4), std::string_view(field).substr(10)}, 2};
  table.remember(field, parts);
  FieldParts got;
  const std::string same = field;  // other storage, the same bytes
  ASSERT_TRUE(table.recall(same, got));
  EXPECT_EQ(got.part[0].data(), same.data());
  EXPECT_EQ(got.part[0], "Boss");
  EXPECT_EQ(got.part[1], "4001");
  EXPECT_TRUE(got.part[2].empty());
  EXPECT_EQ(got.tag, 2);
  for (const std::string other : {"Boss {42}:4002", "Boss {42}:400", "", "Boss {42}:40011"}) {
    EXPECT_FALSE(table.recall(other, got)) << other;
  }
  // The slot is picked by the first and last eight bytes: a field that differs only between
  // them lands on the same slot, and must still not be taken for the other.
  const std::string middle = "Abcdefgh X 12345678";
  table.remember(middle, {{std::string_view(middle).substr(9, 1)}, 0});
  EXPECT_FALSE(table.recall("Abcdefgh Y 12345678", got));
  ASSERT_TRUE(table.recall(middle, got));
  EXPECT_EQ(got.part[0], "X");
  const std::string tooLong(FieldTable::MAX_FIELD + 1, 'x');
  table.remember(tooLong, {});
  EXPECT_FALSE(table.recall(tooLong, got));
}

}  // namespace
}  // namespace kezo
