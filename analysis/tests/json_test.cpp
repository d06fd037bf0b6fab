/*
 * Checks the JSON text of fights and the reader that takes it back, from single numbers and
 * strings up to whole stored fights. The central check is a circle: a fight is written, read and
 * written again, and the two texts must be equal, which covers members no test names. smallFight
 * supplies a fight small enough to spell out in full, while the demo log, generated lines and a
 * directory of real logs pass through parseLog and toStored first. Malformed text, extreme numbers
 * and a changed numeric locale are covered too.
 */
#include "kezo/json.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "kezo/demo.h"
#include "kezo/exports.h"

namespace kezo {
namespace {

TEST(JsonNumber, WritesWhatJavaScriptWrites) {
  struct Case {
    double x;
    const char* text;
  };
  // Plain digits run from 0.000001 up to just below 1e21, with an exponent outside that range. The
  // digits are the fewest that read back as the same double; 9007199254740993 has no double of its
  // own and comes out as its neighbour ending in 992. JSON has no NaN or infinity, so both become
  // null.
  const Case cases[] = {
      {0.1, "0.1"},
      {-0.0, "0"},
      {100, "100"},
      {-2.25, "-2.25"},
      {123456789012, "123456789012"},
      {0.000001, "0.000001"},
      {0.0000015, "0.0000015"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {1.2345678901234567e21, "1.2345678901234568e+21"},
      {0.1 + 0.2, "0.30000000000000004"},  // needs 17 digits
      {1.0 / 3, "0.3333333333333333"},     // 16 digits suffice
      {9007199254740993.0, "9007199254740992"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(jsonNumber(c.x), c.text) << c.text;
}

TEST(JsonString, EscapesAsJsonStringify) {
  struct Case {
    std::string in;
    const char* out;
  };
  // The case with a zero byte gives its length, since a plain literal would end at that byte. Only
  // quotes, backslashes and characters below 0x20 are escaped; 0x7f, the slash and UTF-8 sequences
  // pass through unchanged.
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"\xC3\xA9\xE2\x80\xA8\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x80\xA8\xF0\x9F\x98\x80\""},
  };
  for (const Case& c : cases) EXPECT_EQ(jsonString(c.in), c.out) << c.out;
}

// Builds the fight whose full text the next test spells out. Area, source and the killer stay
// unset on purpose, so that their absence from the text can be checked; the reader tests also
// search for pieces of this text, so a changed value here must be changed there.
StoredFight smallFight() {
  StoredFight f;
  f.id = "0-1000";
  f.name = "Gharj";
  f.isBoss = true;
  f.owner = "Vexa";
  f.startedAt = 1000;
  f.durationMs = 1500;
  SummaryRow r;
  r.key = "@Vexa";
  r.name = "Vexa";
  r.kind = "player";
  r.damage = 150;
  r.dps = 100;
  r.overheal = 0.1;
  r.deaths = 1;
  r.critRate = 0.5;
  f.rows.push_back(r);
  f.deaths.push_back({700, "Vexa", std::nullopt});
  f.abilities.findOrCreate("@Vexa", [] {
    // In order: two hits, one of them a crit, no misses, a total of 150 and a largest hit of 100.
    // The two empty lists are healing and taken.
    return ActorAbilities{{AbilityStats{"Slash", 2, 1, 0, 150, 100}}, {}, {}};
  });
  f.timeline.push_back({150, 0, 0, 150});
  return f;
}

TEST(StoredFightJson, MemberOrderAndAbsentMembers) {
  // Unset optional members leave no trace, but zeros, empty lists and a false live flag are
  // written out.
  EXPECT_EQ(storedFightToJson(smallFight()),
            R"({"id":"0-1000","name":"Gharj","isBoss":true,"owner":"Vexa","startedAt":1000,)"
            R"("durationMs":1500,"rows":[{"key":"@Vexa","name":"Vexa","kind":"player",)"
            R"("damage":150,"dps":100,"healing":0,"hps":0,"overheal":0.1,"taken":0,"dtps":0,)"
            R"("threat":0,"tps":0,"deaths":1,"critRate":0.5}],"deaths":[{"at":700,"name":"Vexa"}],)"
            R"("abilities":{"@Vexa":{"damage":[{"name":"Slash","hits":2,"crits":1,"misses":0,)"
            R"("total":150,"max":100}],"healing":[],"taken":[]}},)"
            R"("timeline":[{"damage":150,"healing":0,"taken":0,"groupDamage":150}],"live":false})");

  // The opposite case: the optional members are set and the owner is removed, so area must follow
  // isBoss directly.
  StoredFight full = smallFight();
  full.area = "Dxun";
  full.owner.reset();
  full.source = "demo";
  full.live = true;
  full.deaths[0].killedBy = "Bite (Gharj)";
  std::string text = storedFightToJson(full);
  EXPECT_NE(text.find(R"("isBoss":true,"area":"Dxun","startedAt")"), std::string::npos);
  // The raw string needs the j delimiter because its text contains a closing parenthesis followed
  // by a quote.
  EXPECT_NE(text.find(R"j("name":"Vexa","killedBy":"Bite (Gharj)"})j"), std::string::npos);
  EXPECT_NE(text.find(R"(],"source":"demo","live":true})"), std::string::npos);

  EXPECT_EQ(storedFightsToJson({}), "[]");
  std::string stored = storedFightToJson(smallFight());
  // The summary must be the stored text up to the abilities, closed with a brace, so members
  // shared by both forms have to come before that point.
  EXPECT_EQ(summaryToJson(smallFight()), stored.substr(0, stored.find(",\"abilities\"")) + "}");
}

TEST(StoredFightJson, RoundTripsTheDemoFight) {
  CombatLogSession session = parseLog(generateDemoLog());
  ASSERT_EQ(session.fights().size(), 1u);
  // Passing no midnight leaves the fight without a date, which the undated checks below rely on.
  StoredFight stored = toStored(session.fights()[0], std::nullopt, std::string("demo"));
  std::string text = storedFightsToJson({stored, smallFight()});

  std::optional<std::vector<StoredFight>> back = storedFightsFromJson(text);
  ASSERT_TRUE(back.has_value());
  ASSERT_EQ(back->size(), 2u);
  // Comparing texts covers each written member at once; the checks after it look at values
  // directly, in case writer and reader share a mistake.
  EXPECT_EQ(storedFightsToJson(*back), text);
  EXPECT_EQ((*back)[0].rows[0].dps, stored.rows[0].dps);  // exact doubles survive
  EXPECT_EQ((*back)[0].deaths[0].killedBy, stored.deaths[0].killedBy);
  EXPECT_FALSE((*back)[1].area.has_value());
  // Only a fight without a date says so, after every older member.
  EXPECT_NE(text.find(R"("pull":1,"undated":true,"recaps")"), std::string::npos);
  // The search starts at the second fight, as the first one does contain the word.
  EXPECT_EQ(text.find("undated", text.find(R"({"id":"0-1000")")), std::string::npos);
  EXPECT_TRUE((*back)[0].undated);
  EXPECT_FALSE((*back)[1].undated);
}

// A page that keeps the session takes the stored form without each actor's detail, and asks for
// one actor's when it is shown: the same abilities, targets and seconds the stored form holds.
TEST(StoredFightJson, ShownFormAndOneActorsDetailMakeTheStoredForm) {
  CombatLogSession session = parseLog(generateDemoLog());
  ASSERT_EQ(session.fights().size(), 1u);
  // A reference into the session, which therefore has to outlive it.
  const Fight& fight = session.fights()[0];
  const StoredFight stored = toStored(session, fight, 1704412800000, std::string("demo"));
  StoredFight rebuilt = toShown(session, fight, 1704412800000, std::string("demo"));
  EXPECT_TRUE(rebuilt.abilities.empty() && rebuilt.actorTimelines.empty() &&
              rebuilt.targetDamage.empty());
  // Makes sure the loop below has several actors to go through.
  ASSERT_GT(stored.abilities.size(), 2u);
  for (const auto& entry : stored.abilities) {
    const std::string& key = entry.first;
    std::optional<ActorDetail> detail = actorDetail(fight, key);
    ASSERT_TRUE(detail.has_value()) << key;
    rebuilt.abilities.findOrCreate(key, [&] { return detail->abilities; });
    // Entries are made only for lists that hold something, since findOrCreate would otherwise add
    // an empty one that the stored form need not have.
    if (!detail->seconds.empty()) {
      rebuilt.actorTimelines.findOrCreate(key, [&] { return detail->seconds; });
    }
    if (!detail->targets.empty()) {
      rebuilt.targetDamage.findOrCreate(key, [&] { return detail->targets; });
    }
    // The JSON the page reads is the stored form's own text for the actor.
    const std::string text = storedFightToJson(stored);
    const std::string abilities = actorDetailToJson(*detail);
    const std::string head = R"({"abilities":)";
    // Cuts out the value between the head and the targets member. The position found counts from
    // the start of the text, so the head's length is taken off to get the length of the piece.
    const std::string lists =
        abilities.substr(head.size(), abilities.find(R"(,"targets":)") - head.size());
    EXPECT_NE(text.find(jsonString(key) + ":" + lists), std::string::npos) << key;
    // Its seconds as the stored form reads them back: whole numbers, the fight's length.
    const std::vector<double> damage =
        storedSeries(detail->seconds, &ActorPoint::damage, stored.timeline.size());
    const std::optional<StoredFight> back = storedFightFromJson(text);
    ASSERT_TRUE(back.has_value());
    const ActorSeconds* read = back->actorTimelines.find(key);
    ASSERT_NE(read, nullptr) << key;
    for (std::size_t i = 0; i < stored.timeline.size(); ++i) {
      // The series may be shorter than the timeline, and the seconds past its end count as zero.
      // The list read back must cover the whole timeline, since it is indexed without a check.
      EXPECT_EQ(i < damage.size() ? damage[i] : 0.0, (*read)[i].damage) << key << " " << i;
    }
  }
  // The pieces gathered actor by actor, put into the shown form, must give the stored text
  // exactly, order included.
  EXPECT_EQ(storedFightToJson(rebuilt), storedFightToJson(stored));
  EXPECT_FALSE(actorDetail(fight, "nobody").has_value());
}

TEST(StoredFightJson, SeriesTextsDecode) {
  // Values are in base 36: a1 is 10*36+1 = 361 and 2bz is 2*1296+11*36+35 = 3023. A tilde starts a
  // run of zeros, so ~a stands for ten of them. An empty or unreadable value counts as zero, and
  // zeros with no value after them are dropped.
  const std::vector<std::pair<std::string, std::vector<double>>> cases = {
      {"", {}},
      {"a1,,2bz", {361, 0, 3023}},
      {"~a,5", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5}},
      {"2,~3,-1", {2, 0, 0, 0, -1}},
      {"x!,3", {0, 3}},
      {"~c,5", {}},  // the run leaves no room for a value within 12 seconds
      {"3,~zzzzzzzzzz,5", {3}},
  };
  // The 12 caps the length, so a run with a huge count ends the series instead of growing it.
  for (const auto& [text, values] : cases) EXPECT_EQ(decodeSeries(text, 12), values) << text;
}

// In pieces the text is the same, each piece but the last at least the size asked for, and each
// cut after a whole object or list (so none splits a name or its UTF-8 sequences).
TEST(StoredFightJson, InPiecesTheSameTextCutBetweenValues) {
  std::string log = generateDemoLog();
  // Puts a two-byte letter into a name so that a cut inside a UTF-8 sequence could show. The new
  // name is 11 bytes long, and the step of 12 moves the search past it.
  for (std::size_t at = 0; (at = log.find("Mira Quell", at)) != std::string::npos; at += 12) {
    log.replace(at, 10, "Mira Qu\xc3\xa9ll");
  }
  CombatLogSession session = parseLog(log);
  ASSERT_EQ(session.fights().size(), 1u);
  StoredFight stored = toStored(session.fights()[0], std::nullopt, std::string("demo"));
  const std::string whole = storedFightToJson(stored);
  // Without the accented name in the text, the cuts below would prove nothing about UTF-8.
  ASSERT_NE(whole.find("Mira Qu\xc3\xa9ll"), std::string::npos);
  // Size 1 allows a cut at every chance, 300 makes pieces gather several values, and 1 << 30 is
  // far more than the text, which must then come as one piece.
  for (std::size_t size : {std::size_t{1}, std::size_t{300}, std::size_t{1} << 30}) {
    std::vector<std::string> pieces;
    storedFightToJsonPieces(stored, size,
                            [&](std::string_view piece) { pieces.emplace_back(piece); });
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      joined += pieces[i];
      // The last piece holds whatever is left, so it may be smaller than the size asked for.
      if (i + 1 < pieces.size()) {
        EXPECT_GE(pieces[i].size(), size);
      }
      const char last = pieces[i].back();
      EXPECT_TRUE(last == '}' || last == ']') << size << ": " << pieces[i];
    }
    EXPECT_EQ(joined, whole) << size;
    EXPECT_EQ(pieces.size() > 1, size < whole.size()) << size;
  }
}

// Real logs are Windows-1252 bytes, which the host turns into one character per byte.
std::string latin1ToUtf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    // char may be signed, which would make bytes from 0x80 up negative and send them down the
    // ASCII branch.
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      // The top two bits go into the lead byte and the low six into the next: 0xE9 becomes 0xC3
      // 0xA9.
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

TEST(StoredFightJson, RealLogFightsRoundTripAndExport) {
  namespace fs = std::filesystem;
  const fs::path dir = KEZO_CORPUS_DIR;
  std::error_code ec;
  // The error code overload reports a bad path as false instead of throwing. A missing directory
  // fails the test rather than skipping it.
  ASSERT_TRUE(fs::is_directory(dir, ec)) << "no real logs at " << dir;
  std::size_t fights = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".txt") continue;
    // Binary mode keeps the line ends and bytes as they are on disk.
    std::ifstream in(entry.path(), std::ios::binary);
    std::string text = latin1ToUtf8(
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    std::string name = entry.path().filename().string();
    // The date comes from the file name, so a log whose name does not give one fails here.
    std::optional<int64_t> midnight = logFileMidnight(name);
    ASSERT_TRUE(midnight.has_value()) << name;
    CombatLogSession session = parseLog(text);
    for (const Fight& fight : session.fights()) {
      ++fights;
      StoredFight stored = toStored(fight, midnight, name);
      std::string json = storedFightToJson(stored);
      std::optional<StoredFight> back = storedFightFromJson(json);
      ASSERT_TRUE(back.has_value()) << name << " fight " << fight.id;
      EXPECT_EQ(storedFightToJson(*back), json) << name << " fight " << fight.id;
      // The exports must not be able to tell a fight read back from the one first stored.
      EXPECT_EQ(fightToCsv(*back), fightToCsv(stored));
      EXPECT_EQ(chatSummary(*back), chatSummary(stored));
    }
  }
  // A directory without logs, or logs without fights, would otherwise pass with nothing checked.
  EXPECT_GT(fights, 0u);
}

// A generated fight with hostile numbers: a 401-digit amount, and amounts that fit a double but
// whose totals would not. Every figure stays a number, so the fight keeps its rows through
// the stored form, the history's reader and the exports.
TEST(StoredFightJson, HugeNumbersNeverEmptyAFight) {
  const std::string huge = "9" + std::string(400, '9');
  // 1.7e308 is just below the largest double, about 1.797e308, so one such amount fits and the sum
  // of two does not.
  const std::string nearMax = "17" + std::string(307, '0');  // 1.7e308
  // Makes one damage line on a shared target, with the same value in the parentheses and in the
  // angle brackets, so both figures get the extreme number.
  auto line = [](const char* clock, const std::string& source, const std::string& value) {
    return std::string("[") + clock + "] [" + source +
           "] [Boss {9}:1|(0,0,0,0)|(10/10)] [Hit {1}] " +
           "[ApplyEffect {836045448945477}: Damage {836045448945501}] (" + value + ") <" + value +
           ">\n";
  };
  CombatLogSession session =
      parseLog(line("10:00:00.000", "@Vexa#1", "100") + line("10:00:01.000", "@Vexa#1", huge) +
               line("10:00:02.000", "@Oona#2", nearMax) + line("10:00:03.000", "@Oona#2", nearMax) +
               line("10:00:04.000", "@Vexa#1", "50"));
  ASSERT_EQ(session.fights().size(), 1u);
  StoredFight stored = toStored(session.fights()[0], std::nullopt, "hostile.txt");
  ASSERT_EQ(stored.rows.size(), 2u);
  // Two hits of 1.7e308 would add up to infinity; the total is held at the largest finite double
  // instead.
  EXPECT_EQ(stored.rows[0].damage, std::numeric_limits<double>::max());  // Oona's total stops
  EXPECT_EQ(stored.rows[1].damage, 150);  // the unreadable amount is no hit
  std::string json = storedFightsToJson({stored});
  // jsonNumber writes infinity and NaN as null, so a null here would give away a figure that is no
  // longer a number.
  EXPECT_EQ(json.find("null"), std::string::npos);
  std::optional<std::vector<StoredFight>> back = storedFightsFromJson(json);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(storedFightsToJson(*back), json);
  EXPECT_EQ(metricValues(back->front(), "damage").rows.size(), 2u);
  EXPECT_NE(fightToCsv(back->front()).find("Vexa"), std::string::npos);
  EXPECT_EQ(chatSummary(back->front()).find("inf"), std::string::npos);
}

TEST(StoredFightJson, ReaderToleratesUnknownAndAbsentOptionalMembers) {
  std::string text = storedFightToJson(smallFight());
  // Position 1 is just inside the opening brace. The unknown member is nested so that skipping it
  // takes more than finding the next comma, and the null area must read as no area.
  text.insert(1, R"("extra":{"nested":[1,2,{"x":null}]},"area":null,)");
  std::optional<StoredFight> fight = storedFightFromJson(text);
  ASSERT_TRUE(fight.has_value());
  EXPECT_FALSE(fight->area.has_value());
  EXPECT_EQ(fight->owner, std::optional<std::string>("Vexa"));
  EXPECT_EQ(fight->abilities.find("@Vexa")->damage[0].name, "Slash");

  // A stored fight reads as a summary; a summary alone is not a stored fight.
  std::string summaryText = summaryToJson(smallFight());
  // A summary lacks the abilities and timeline, which only the stored form requires.
  EXPECT_TRUE(fightSummaryFromJson(text).has_value());
  EXPECT_TRUE(fightSummaryFromJson(summaryText).has_value());
  EXPECT_FALSE(storedFightFromJson(summaryText).has_value());
}

TEST(StoredFightJson, ReaderRejectsBrokenInput) {
  std::string good = storedFightToJson(smallFight());
  // Swaps the first match in a valid text, so each case has a single defect. A pattern that no
  // longer occurs makes replace throw, so these must follow any change in the written form.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const std::string cases[] = {
      "",
      "[]",
      good.substr(0, good.size() - 1),  // truncated
      good + "x",                       // trailing text
      replaced("\"isBoss\":true", "\"isBoss\":1"),
      replaced("\"rows\":", "\"rowz\":"),                      // required member missing
      replaced("\"name\":\"Gharj\"", "\"name\":\"Gh\narj\""),  // raw control character
      replaced("[{\"damage\":150,", "[{\"damage\":150,,"),
      replaced("\"owner\":\"Vexa\"", "\"owner\":7"),  // optional, but of the wrong type
      replaced("\"hits\":2", "\"hits\":1e300"),       // a count out of range
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_FALSE(storedFightFromJson(cases[i]).has_value()) << i;
  }
  // Nesting depth is bounded: 200 levels are accepted and 100000 refused. Without a bound, a
  // reader that calls itself for each level could run out of stack.
  EXPECT_FALSE(parseJson(std::string(100000, '[') + std::string(100000, ']')).has_value());
  EXPECT_TRUE(parseJson(std::string(200, '[') + std::string(200, ']')).has_value());
}

TEST(ParseJson, StringEscapesAndNumbers) {
  struct Case {
    const char* json;
    std::string text;
  };
  // A surrogate pair becomes one four-byte character, while a lone half becomes U+FFFD and the
  // text after it is kept. In the last case the expected literal is split because A is a hex digit
  // and would otherwise extend the \xBD escape.
  const Case cases[] = {
      {R"("\u00e9\/\"")", "\xC3\xA9/\""},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\ud800x")", "\xEF\xBF\xBDx"},  // lone surrogate
      {R"("\ud800\u0041")",
       "\xEF\xBF\xBD"
       "A"},  // high surrogate, then a letter
  };
  for (const Case& c : cases) {
    std::optional<JsonValue> v = parseJson(c.json);
    ASSERT_TRUE(v.has_value()) << c.json;
    EXPECT_EQ(v->text, c.text) << c.json;
  }
  // Numbers beyond the largest double are refused rather than read as infinite.
  const char* badNumbers[] = {
      "01", "1.", ".5", "+1", "1e", "-", "0x10", "NaN", "1e309", "-2e308", "272.72e454545454550"};
  for (const char* bad : badNumbers) EXPECT_FALSE(parseJson(bad).has_value()) << bad;
  // Spaces around the value are allowed, unlike the trailing text refused above.
  EXPECT_EQ(parseJson(" -1.25e2 ")->number, -125);
  EXPECT_EQ(parseJson("1.7976931348623157e308")->number, 1.7976931348623157e308);
  EXPECT_EQ(parseJson("1e-400")->number, 0);  // too small is zero, not an error
  EXPECT_EQ(parseJson(R"({"a":1,"a":2})")->find("a")->number, 2);  // the last one wins
}

TEST(JsonNumber, IgnoresTheNumericLocale) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string it returned.
  std::string saved = previous ? previous : "C";
  // A failed setlocale changes nothing, so the skip below has no locale to restore.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr &&
      std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr) {
    GTEST_SKIP() << "no locale with a decimal comma installed";
  }
  EXPECT_EQ(jsonNumber(0.1 + 0.2), "0.30000000000000004");
  EXPECT_EQ(parseJson("2.5")->number, 2.5);
  // The locale belongs to the whole process, so it is put back for the tests that follow. The
  // checks above are EXPECT rather than ASSERT, so a failed one still reaches this line.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
}  // namespace kezo
