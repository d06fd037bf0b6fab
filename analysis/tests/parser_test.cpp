/*
 * Checks that combat log lines are read into events, first as whole lines and then piece by piece.
 * A whole line is a time group and four more bracketed groups, with an optional tail that carries
 * a value in parentheses and a threat in angle brackets. The later tests hand the piece parsers
 * bare text, without the surrounding brackets or parentheses. Two rules run through the tables:
 * bad framing or a bad time rejects the line, while an unreadable part inside a good line leaves
 * just that part absent. The tests share nothing but constant text, so their order does not
 * matter.
 */
#include "kezo/parser.h"

#include <gtest/gtest.h>

#include <string>

namespace kezo {
namespace {

// Every part is filled in, and the ids differ from each other, so a field taken from the wrong
// group shows up as a wrong number. The amounts agree as well: 8383 effective plus 2096 absorbed
// is the full 10479.
const std::string kDemoLine =
    "[21:14:03.500] [Vorrkh the Unbroken {900000801507111}:4001|(0.00,0.00,0.00,0.00)|"
    "(9750852/9800000)] [@Dax Kerrin#690000850855685|(0.00,0.00,0.00,0.00)|(380000/400000)] "
    "[Riftbreaker Claw {900000580794309}] [ApplyEffect {836045448945477}: Damage "
    "{836045448945501}] (10479 ~8383 kinetic {836045448940873} -shield {836045448945509} "
    "(2096 absorbed {836045448945511}))";

// Five groups around the given tail, for tail and value cases.
std::string withTail(const std::string& tail) {
  // The tail starts straight after the fifth group's closing bracket, so callers supply their own
  // leading space. With " (5)" the line ends in "Damage {6}] (5)".
  return "[10:00:00.000] [@A#1] [B {2}:3] [Hit {4}] [ApplyEffect {5}: Damage {6}]" + tail;
}

TEST(ParseLine, ReadsEveryFieldOfACompleteLine) {
  auto e = parseLine(kDemoLine);
  ASSERT_TRUE(e);
  // Milliseconds since midnight: (21 * 60 + 14) * 60 + 3 = 76443 seconds, times 1000, plus 500.
  EXPECT_EQ(e->time, 76443500);
  ASSERT_TRUE(e->source);
  // An NPC's key joins name and instance number, so two spawns with the same name stay apart. The
  // id in braces is in neither the key nor the name.
  EXPECT_EQ(e->source->key, "Vorrkh the Unbroken:4001");
  EXPECT_EQ(e->source->name, "Vorrkh the Unbroken");
  EXPECT_EQ(e->source->kind, ActorKind::Npc);
  EXPECT_FALSE(e->source->owner);
  EXPECT_EQ(e->source->hp, 9750852);
  EXPECT_EQ(e->source->maxHp, 9800000);
  ASSERT_TRUE(e->target);
  // For a player the "#" and the digits after it are dropped, which leaves key and name equal.
  EXPECT_EQ(e->target->key, "Dax Kerrin");
  EXPECT_EQ(e->target->name, "Dax Kerrin");
  EXPECT_EQ(e->target->kind, ActorKind::Player);
  EXPECT_EQ(e->target->hp, 380000);
  EXPECT_EQ(e->target->maxHp, 400000);
  EXPECT_EQ(e->ability, "Riftbreaker Claw");
  EXPECT_EQ(e->abilityId, "900000580794309");
  EXPECT_EQ(e->effectKind, "ApplyEffect");
  EXPECT_EQ(e->effect, "Damage");
  // This is the id behind "Damage", not the one behind "ApplyEffect", which ends in 477.
  EXPECT_EQ(e->effectId, "836045448945501");
  EXPECT_FALSE(e->effectDetail);
  EXPECT_EQ(e->raw, kDemoLine);
  ASSERT_TRUE(e->value);
  EXPECT_EQ(e->value->amount, 10479);
  EXPECT_FALSE(e->value->crit);
  EXPECT_EQ(e->value->effective, 8383);
  EXPECT_EQ(e->value->absorbed, 2096);
  EXPECT_EQ(e->value->damageType, "kinetic");
  EXPECT_EQ(e->value->mitigation, "shield");
  EXPECT_FALSE(e->threat);
}

TEST(ParseLine, RejectsOnlyBadFramingOrABadTime) {
  // Begins with a space because each case puts its time group directly in front. The four groups
  // here are valid, so a rejection can come only from what precedes them.
  const std::string rest = " [@A#1] [] [] [Event {1}: EnterCombat {2}]";
  struct Case {
    const char* why;
    std::string line;
  };
  // Spaces are the one filler allowed between groups: a tab or a word there rejects the line, and
  // nothing at all may come before the first bracket. The time needs two-digit minutes and a
  // fraction of one to three digits.
  const Case rejected[] = {
      {"empty", ""},
      {"leading space", " [10:00:00.000]" + rest},
      {"leading tab", "\t[10:00:00.000]" + rest},
      {"byte-order mark", "\ufeff[10:00:00.000]" + rest},
      {"tab between groups", "[10:00:00.000]\t[@A#1] [] [] [Event {1}: EnterCombat {2}]"},
      {"four groups", "[10:00:00.000] [@A#1] [] [Event {1}: EnterCombat {2}]"},
      {"group without ]", "[10:00:00.000] [@A#1] [] [] [Event {1}: EnterCombat {2}"},
      {"text between groups", "[10:00:00.000] x [@A#1] [] [] [E: F]"},
      {"no fraction", "[10:00:00]" + rest},
      {"four fraction digits", "[10:00:00.0000]" + rest},
      {"one-digit minute", "[10:0:00.000]" + rest},
      {"three-digit hour", "[100:00:00.000]" + rest},
      {"empty time", "[]" + rest},
  };
  for (const Case& c : rejected) EXPECT_FALSE(parseLine(c.line)) << c.why;

  // The near misses that must still pass. A group runs to the first "]", so "[a[b]" is one group
  // holding "a[b". Time is judged by its digit counts, not its range, which lets 99:99:99.9
  // through, and padding inside the time brackets is ignored.
  const Case accepted[] = {
      {"groups without spaces", "[10:00:00.000][@A#1][][][Event {1}: EnterCombat {2}]"},
      {"several spaces", "[10:00:00.000]   [@A#1] [] []  [X]"},
      {"no range check", "[99:99:99.9]" + rest},
      {"time padded inside", "[ 1:02:03.04 ]" + rest},
      {"[ inside a group", "[10:00:00.000] [a[b] [] [] [X]"},
      {"text after the fifth group", "[10:00:00.000] [] [] [] [] trailing words"},
  };
  for (const Case& c : accepted) EXPECT_TRUE(parseLine(c.line)) << c.why;
}

TEST(ParseLine, KeepsRawWithoutOneFinalCarriageReturn) {
  // A line from a file with CRLF endings still carries its "\r" when split at "\n". It must show
  // up neither in raw nor in the value.
  auto e = parseLine(withTail(" (5)\r"));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->raw, withTail(" (5)"));
  EXPECT_EQ(e->value->amount, 5);
  // Dropping the carriage return does not relax the framing: the leading space still rejects the
  // line.
  EXPECT_FALSE(parseLine(" [10:00:00.000] [] [] [] []\r"));
}

TEST(ParseLine, EmptyGroupsAreAbsentAndEqualsIsTheSource) {
  auto e = parseLine("[10:00:00.000] [] [] [] [AreaEntered {1}]");
  ASSERT_TRUE(e);
  EXPECT_FALSE(e->source);
  EXPECT_FALSE(e->target);
  EXPECT_FALSE(e->ability);
  EXPECT_FALSE(e->value);
  EXPECT_FALSE(e->threat);

  // "=" means the target is the source, and the spaces around it do not count. The target then
  // carries the source's key and health, here "Me" with 10 of 20.
  auto self = parseLine("[10:00:00.000] [@Me#1|(1,2,3,4)|(10/20)] [ = ] [X] [E: F]");
  ASSERT_TRUE(self && self->target);
  EXPECT_EQ(self->target->key, "Me");
  EXPECT_EQ(self->target->hp, 10);
  EXPECT_EQ(self->target->maxHp, 20);

  // With an empty source group, "=" has nothing to refer to, so the target is absent and the line
  // is still accepted.
  auto noSource = parseLine("[10:00:00.000] [] [=] [X] [E: F]");
  ASSERT_TRUE(noSource);
  EXPECT_FALSE(noSource->target);

  // A group with just an id gives an ability that is present with an empty name. That differs from
  // the empty group above, where the ability itself is absent.
  auto idOnly = parseLine("[10:00:00.000] [] [] [{42}] [E: F]");
  ASSERT_TRUE(idOnly);
  EXPECT_EQ(idOnly->ability, "");
  EXPECT_EQ(idOnly->abilityId, "42");
}

// The text before the colon gives the kind, without its id. After the colon, the first all-digit
// group in braces ends the effect name and supplies the id, and whatever follows it becomes the
// detail.
TEST(ParseLine, SplitsTheEffectGroup) {
  struct Case {
    std::string group;
    std::string kind;
    std::string effect;
    std::optional<std::string> id;
    std::optional<std::string> detail;
  };
  // Traced on "A {1}: B {x} C {2} D": the kind is "A", {x} is not digits and stays in the name "B
  // {x} C", the id is 2 and the detail is "D". Without a colon the effect is empty, and without an
  // id the whole remainder is the effect.
  const Case cases[] = {
      {"ApplyEffect {836045448945477}: Damage {836045448945501}", "ApplyEffect", "Damage",
       "836045448945501", std::nullopt},
      {"AreaEntered {836045448953664}: Hollow Spire {833571547775792} 8 Player Master "
       "{836045448953652}",
       "AreaEntered", "Hollow Spire", "833571547775792", "8 Player Master {836045448953652}"},
      {"DisciplineChanged {836045448953665}: Gunner Class {16140910452297536526}/Arc "
       "Discipline {16140904439924932218}",
       "DisciplineChanged", "Gunner Class", "16140910452297536526",
       "/Arc Discipline {16140904439924932218}"},
      {"Event {1}: Something", "Event", "Something", std::nullopt, std::nullopt},
      {"Event {1}:", "Event", "", std::nullopt, std::nullopt},
      {"Spend {1}", "Spend", "", std::nullopt, std::nullopt},
      {"Spend", "Spend", "", std::nullopt, std::nullopt},
      {"A {1}: B {x} C {2} D", "A", "B {x} C", "2", "D"},
      {"A: B {1}\rC {2}", "A", "B {1}\rC", "2", std::nullopt},  // id after the last break
      {"A: B {1}\r", "A", "B", "1", std::nullopt},  // the break is trimmed before the search
  };
  for (const Case& c : cases) {
    auto e = parseLine("[10:00:00.000] [] [] [] [" + c.group + "]");
    ASSERT_TRUE(e) << c.group;
    EXPECT_EQ(e->effectKind, c.kind) << c.group;
    EXPECT_EQ(e->effect, c.effect) << c.group;
    EXPECT_EQ(e->effectId, c.id) << c.group;
    EXPECT_EQ(e->effectDetail, c.detail) << c.group;
  }
}

TEST(ParseLine, FindsValueAndThreatInTheTail) {
  struct Case {
    const char* why;
    std::string tail;
    std::optional<double> amount;
    std::optional<double> threat;
  };
  // Threat is looked for behind the value when there is one, so " <7> (12)" yields 12 and no
  // threat. If the parenthesis never closes or holds no number, threat is still found. Malformed
  // brackets are passed over: in " (1) <1.> <x> <2>" the threat is 2.
  const Case cases[] = {
      {"value and threat", " (120* energy {1}) <240>", 120, 240},
      {"words only", " some words", std::nullopt, std::nullopt},
      {"threat alone", " <12.5>", std::nullopt, 12.5},
      {"spaced negative threat", " (1) < -3 >", 1, -3},
      {"unclosed ( still finds threat", " (12 <7>", std::nullopt, 7},
      {"threat before value is not read", " <7> (12)", 12, std::nullopt},
      {"value that begins with a letter", " (abc) <9>", std::nullopt, 9},
      {"text before (", " x (3)", 3, std::nullopt},
      {"nested parentheses", " (5 (2 absorbed {1})) <4>", 5, 4},
      {"empty value group", " () <1>", std::nullopt, 1},
      {"malformed threat", " (1) <1.> <x> <2>", 1, 2},
  };
  for (const Case& c : cases) {
    auto e = parseLine(withTail(c.tail));
    ASSERT_TRUE(e) << c.why;
    // An expected nullopt here means there is no value at all, not a value with amount zero.
    EXPECT_EQ(e->value ? std::optional<double>(e->value->amount) : std::nullopt, c.amount) << c.why;
    EXPECT_EQ(e->threat, c.threat) << c.why;
  }
}

TEST(ParseValue, ReadsEachPart) {
  struct Case {
    std::string inside;
    double amount;
    bool crit;
    std::optional<double> effective;
    std::optional<double> absorbed;
    std::optional<std::string> type;
    std::optional<std::string> mitigation;
  };
  // Type and mitigation come out in lower case. "(4 absorbedx)" is not an absorbed part, so
  // nothing is cut and "-parry" behind it is found. A no-break space counts as the gap before
  // "absorbed", but no gap at all does not. In "--5 -  miss" the dashes before 5 lead to no word,
  // so the last dash supplies "miss".
  const Case cases[] = {
      {"0 -dodge {836045448945505}", 0, false, {}, {}, {}, "dodge"},
      {"4521* energy {836045448940874}", 4521, true, {}, {}, "energy", {}},
      {"3000 ~1200", 3000, false, 1200, {}, {}, {}},
      {"3000* ~1200.5", 3000, true, 1200.5, {}, {}, {}},
      {"-12.75*", -12.75, true, {}, {}, {}, {}},
      {" 7  KINETIC  {1} - Shield {2}", 7, false, {}, {}, "kinetic", "shield"},
      {"10 internal {1} (4 absorbed {2})", 10, false, {}, 4, "internal", {}},
      // The absorbed part is cut away before the mitigation is looked for.
      {"10 (4 absorbed {2}) -parry", 10, false, {}, 4, {}, {}},
      {"10 (4 absorbedx) -parry", 10, false, {}, {}, {}, "parry"},
      {"10 (4absorbed)", 10, false, {}, {}, {}, {}},
      {"10 (4.5\u00a0absorbed)", 10, false, {}, 4.5, {}, {}},
      {"10 kinetic", 10, false, {}, {}, {}, {}},  // a type needs its id group
      {"10 ~ 5", 10, false, {}, {}, {}, {}},      // "~" must touch its number
      {"10 --5 -  miss", 10, false, {}, {}, {}, "miss"},
  };
  for (const Case& c : cases) {
    auto v = parseValue(c.inside);
    ASSERT_TRUE(v) << c.inside;
    EXPECT_EQ(v->amount, c.amount) << c.inside;
    EXPECT_EQ(v->crit, c.crit) << c.inside;
    EXPECT_EQ(v->effective, c.effective) << c.inside;
    EXPECT_EQ(v->absorbed, c.absorbed) << c.inside;
    EXPECT_EQ(v->damageType, c.type) << c.inside;
    EXPECT_EQ(v->mitigation, c.mitigation) << c.inside;
  }
  // The amount must open with a digit, or with a minus and a digit. Without it there is no value,
  // whatever else the text holds.
  for (const char* none : {"", "   ", "abc", "-", "+5", ".5", "*5"}) {
    EXPECT_FALSE(parseValue(none)) << none;
  }
}

// A decimal too large for a double reads exactly as text that is no number at that place, so no
// figure becomes infinite.
TEST(ParseLine, DecimalsTooLargeForADoubleAreNoNumber) {
  // 1e400 lies beyond the largest double, about 1.8e308, so a plain conversion would overflow.
  const std::string huge = "1" + std::string(400, '0');
  const std::string largest = "1" + std::string(308, '0');  // 1e308 still fits
  const std::string tail = " (10 ~8 (2 absorbed {1})) <5>";
  struct Case {
    const char* why;
    std::string line;
    std::string same;  // the line it must read exactly like
  };
  // Each pair differs in one place, where the second line has "x" instead of the huge number.
  // Losing the amount loses the whole value, while losing another figure keeps its neighbours:
  // "(10 ~x)" still has amount 10, and "(x/5)" still has maximum health 5.
  const Case cases[] = {
      {"amount", withTail(" (" + huge + ")"), withTail(" (x)")},
      {"negative amount", withTail(" (-" + huge + ".5)"), withTail(" (x)")},
      {"effective", withTail(" (10 ~" + huge + ")"), withTail(" (10 ~x)")},
      {"absorbed", withTail(" (10 (" + huge + " absorbed {1}))"),
       withTail(" (10 (x absorbed {1}))")},
      {"threat", withTail(" (10) <" + huge + ">"), withTail(" (10) <x>")},
      {"health", "[10:00:00.000] [@A#1|(0,0,0,0)|(" + huge + "/5)] [] [] [Event {1}: X {2}]",
       "[10:00:00.000] [@A#1|(0,0,0,0)|(x/5)] [] [] [Event {1}: X {2}]"},
      {"maximum health",
       "[10:00:00.000] [@A#1|(0,0,0,0)|(5/" + huge + ")] [] [] [Event {1}: X {2}]",
       "[10:00:00.000] [@A#1|(0,0,0,0)|(5/x)] [] [] [Event {1}: X {2}]"},
  };
  // Flattens the figures under test into text so that two events can be compared at once. Absent
  // figures print as -1, which works because no case uses -1 as a real figure. An infinity would
  // print as "inf" and break the match.
  auto key = [](const std::optional<LogEvent>& e) {
    std::string out = e ? "line" : "rejected";
    if (!e) return out;
    if (e->value) {
      out += " value " + std::to_string(e->value->amount) + " " +
             std::to_string(e->value->effective.value_or(-1)) + " " +
             std::to_string(e->value->absorbed.value_or(-1));
    }
    out += " threat " + std::to_string(e->threat.value_or(-1));
    if (e->source) {
      out += " hp " + std::to_string(e->source->hp.value_or(-1)) + " " +
             std::to_string(e->source->maxHp.value_or(-1));
    }
    return out;
  };
  for (const Case& c : cases) EXPECT_EQ(key(parseLine(c.line)), key(parseLine(c.same))) << c.why;
  std::optional<LogEvent> fits = parseLine(withTail(" (" + largest + ") <" + largest + ">"));
  ASSERT_TRUE(fits && fits->value);
  EXPECT_EQ(fits->value->amount, 1e308);
  EXPECT_EQ(fits->threat, 1e308);
}

TEST(ParseTimestamp, ReadsTimesOfDay) {
  struct Case {
    const char* text;
    std::optional<int64_t> ms;
  };
  // The fraction is read as decimal places: ".5" is 500 ms and ".05" is 50 ms. Hours may have one
  // digit, minutes and seconds need two. Surrounding blanks are trimmed, but any other extra
  // character fails the whole text.
  const Case cases[] = {
      {"21:14:03.500", 76443500},
      {"21:14:03.5", 76443500},
      {"0:00:00.05", 50},
      {"00:00:00.123", 123},
      {" 23:59:59.999\t", 86399999},
      {"99:99:99.999", ((99 * 60 + 99) * 60 + 99) * 1000 + 999},
      {"21:14:03", std::nullopt},
      {"21:14:03.", std::nullopt},
      {"21:14:3.000", std::nullopt},
      {"21:14:03.0000", std::nullopt},
      {"21-14-03.000", std::nullopt},
      {"", std::nullopt},
      {"21:14:03.000x", std::nullopt},
      {"x21:14:03.000", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseTimestamp(c.text), c.ms) << c.text;
}

TEST(ParseNameId, TakesOnlyTheIdThatEndsTheText) {
  struct Case {
    const char* text;
    std::string name;
    std::optional<std::string> id;
    std::optional<std::string> instance;
  };
  // When the ending does not fit exactly, the whole trimmed text becomes the name and there is no
  // id. A space on either side of the colon is enough for that, as is an empty instance. In "A {1}
  // B {2}" just the last group is the id, and {1} stays in the name.
  const Case cases[] = {
      {"Vorrkh {900000801507111}:4001", "Vorrkh", "900000801507111", "4001"},
      {"  Vorrkh  {900}  ", "Vorrkh", "900", std::nullopt},
      {"Plain text", "Plain text", std::nullopt, std::nullopt},
      {"A {1} B {2}", "A {1} B", "2", std::nullopt},
      {"A {1} B", "A {1} B", std::nullopt, std::nullopt},
      {"A {1} :2", "A {1} :2", std::nullopt, std::nullopt},
      {"A {1}: 2", "A {1}: 2", std::nullopt, std::nullopt},
      {"A {1}:", "A {1}:", std::nullopt, std::nullopt},
      {"A {}", "A {}", std::nullopt, std::nullopt},
      {"A {1x}", "A {1x}", std::nullopt, std::nullopt},
      {"{7}", "", "7", std::nullopt},
      {"A\r{7}", "A\r{7}", std::nullopt, std::nullopt},  // the name must hold no line break
      {"", "", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    NameId n = parseNameId(c.text);
    EXPECT_EQ(n.name, c.name) << c.text;
    EXPECT_EQ(n.id, c.id) << c.text;
    EXPECT_EQ(n.instance, c.instance) << c.text;
  }
}

TEST(ParseActor, ReadsPlayersCompanionsAndNpcs) {
  struct Case {
    const char* text;
    std::string key;
    std::string name;
    ActorKind kind;
    std::optional<std::string> owner;
    std::optional<double> hp;
    std::optional<double> maxHp;
  };
  // Bars split the text into identity, position and health. A leading "@" marks a player, and a
  // "/" after it a companion, whose key is "owner/name" without the instance. Health is the first
  // complete pair in the third piece, and its halves are read separately: "( 1.2.3 / 50 )" has no
  // current health but a maximum of 50. Unlike an amount, a half may start with a point, as in
  // ".5".
  const Case cases[] = {
      {"@Dax Kerrin#690000850855685|(0.00,0.00,0.00,0.00)|(380000/400000)",
       "Dax Kerrin",
       "Dax Kerrin",
       ActorKind::Player,
       {},
       380000,
       400000},
      {"@Kial'fae", "Kial'fae", "Kial'fae", ActorKind::Player, {}, {}, {}},
      {"@#690000850855685", "", "", ActorKind::Player, {}, {}, {}},
      {"@Dax Kerrin#690000850855685/Lokin {3915326998069248}:87001|(1,2,3,4)|(100/200)",
       "Dax Kerrin/Lokin", "Lokin", ActorKind::Companion, "Dax Kerrin", 100, 200},
      {"@Dax/T7-O1", "Dax/T7-O1", "T7-O1", ActorKind::Companion, "Dax", {}, {}},
      {"Vorrkh the Unbroken {900000801507111}:4001",
       "Vorrkh the Unbroken:4001",
       "Vorrkh the Unbroken",
       ActorKind::Npc,
       {},
       {},
       {}},
      {"Vorrkh the Unbroken {900000801507111}",
       "Vorrkh the Unbroken",
       "Vorrkh the Unbroken",
       ActorKind::Npc,
       {},
       {},
       {}},
      {"Training Dummy", "Training Dummy", "Training Dummy", ActorKind::Npc, {}, {}, {}},
      {"Mob {1}:2|(0,0,0,0)|( 1.2.3 / 50 )", "Mob:2", "Mob", ActorKind::Npc, {}, {}, 50},
      {"Mob|x|(-5/.5)", "Mob", "Mob", ActorKind::Npc, {}, -5, 0.5},
      {"Mob|x|junk (7/8) (9/10)", "Mob", "Mob", ActorKind::Npc, {}, 7, 8},
      {"Mob|x|(./8)", "Mob", "Mob", ActorKind::Npc, {}, {}, 8},
      {"Mob|x|(1/2", "Mob", "Mob", ActorKind::Npc, {}, {}, {}},
      {"Mob|(1/2)", "Mob", "Mob", ActorKind::Npc, {}, {}, {}},  // the second piece is position
      {"Mob|x||(1/2)", "Mob", "Mob", ActorKind::Npc, {}, {}, {}},
  };
  for (const Case& c : cases) {
    auto a = parseActor(c.text);
    ASSERT_TRUE(a) << c.text;
    EXPECT_EQ(a->key, c.key) << c.text;
    EXPECT_EQ(a->name, c.name) << c.text;
    EXPECT_EQ(a->kind, c.kind) << c.text;
    EXPECT_EQ(a->owner, c.owner) << c.text;
    EXPECT_EQ(a->hp, c.hp) << c.text;
    EXPECT_EQ(a->maxHp, c.maxHp) << c.text;
  }
  // A blank identity means no actor, even when position and health follow. "@#690000850855685"
  // above differs: its "@" still makes a player, with an empty name.
  for (const char* none : {"", "  ", "|(1,2)|(3/4)", " | x"}) EXPECT_FALSE(parseActor(none));
}

}  // namespace
}  // namespace kezo
