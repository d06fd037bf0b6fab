/*
 * Compares the CSV table, the chat summary and the export file name with the exact text expected,
 * so a changed column, separator or rounding rule fails here. Summaries are built by hand, with
 * makeRow filling the identity, damage and dps of a row and each test then setting the other
 * figures it needs. Field quoting is checked alone first, then again inside whole rows.
 */
#include "kezo/exports.h"

#include <gtest/gtest.h>

#include <string>

namespace kezo {
namespace {

TEST(CsvField, QuotesForQuoteCommaOrLineBreakAndKeepsFormulasText) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The apostrophe goes in front first and the quotes around the result: \rStart becomes '\rStart,
  // which is then quoted for its CR.
  const Case cases[] = {
      {"Vexa Morn", "Vexa Morn"},
      {"", ""},
      {"Kira, the Bold", "\"Kira, the Bold\""},
      {"Say \"hi\"", "\"Say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      // A lone CR ends a record in spreadsheets too.
      {"cr\ronly", "\"cr\ronly\""},
      {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
      {"=1+1", "'=1+1"},
      {"+1", "'+1"},
      {"-2+3", "'-2+3"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tTab", "'\tTab"},
      {"\rStart", "\"'\rStart\""},
      {"a=b-c", "a=b-c"},  // only the first character makes a formula
      {" =1", " =1"},
  };
  for (const Case& c : cases) EXPECT_EQ(csvField(c.in), c.out) << c.in;
  // A number is written as it is: its minus sign gets no apostrophe, unlike the text -2+3.
  EXPECT_EQ(csvField(int64_t{-3}), "-3");
}

SummaryRow makeRow(const char* name, const char* kind, double damage, double dps) {
  SummaryRow r;
  r.key = std::string("@") + name;
  r.name = name;
  r.kind = kind;
  r.damage = damage;
  r.dps = dps;
  return r;
}

TEST(FightToCsv, NamesThatLookLikeFormulasStayTextAndNegativeFiguresStayNumbers) {
  FightSummary s;
  SummaryRow row = makeRow("=cmd|' /C calc'!A0", "player", 10, 1);
  row.overheal = -0.5;  // effective healing above raw
  s.rows.push_back(row);
  // This name needs both treatments: an apostrophe for the leading minus and quotes for the CR at
  // its end.
  s.rows.push_back(makeRow("-Ana\r", "companion", 0, 0));
  std::string csv = fightToCsv(s);
  // The leading \r\n ties the match to the start of a record. Overheal is a fraction shown as a
  // percentage, so -0.5 gives -50.0.
  EXPECT_NE(csv.find("\r\n'=cmd|' /C calc'!A0,player,10,1.0,0,0.0,-50.0,"), std::string::npos)
      << csv;
  EXPECT_NE(csv.find("\r\n\"'-Ana\r\",companion,0,"), std::string::npos) << csv;
}

TEST(FightToCsv, HeaderRowsRoundingAndLineEnds) {
  FightSummary s;
  SummaryRow a = makeRow("Kira, \"the\" Bold", "companion", 1234.5, 123.45);
  a.healing = 99.5;
  a.hps = 0.25;          // exact tie at one decimal: away from zero
  a.overheal = -0.0004;  // effective above raw, rounds to a negative zero figure
  a.taken = 10.49;
  a.dtps = 1;
  a.threat = 2.5;
  a.tps = 0.05;
  a.critRate = 0.3333333333333333;
  a.deaths = 2;
  s.rows.push_back(a);
  s.rows.push_back(makeRow("Vexa", "player", 0, 0));

  EXPECT_EQ(fightToCsv(s),
            "Name,Type,Damage,DPS,Healing,HPS,Overheal %,Damage taken,DTPS,Threat,TPS,Crit %,Deaths"
            "\r\n"
            "\"Kira, \"\"the\"\" Bold\",companion,1235,123.5,100,0.3,-0.0,10,1.0,3,0.1,33.3,2\r\n"
            "Vexa,player,0,0.0,0,0.0,0.0,0,0.0,0,0.0,0.0,0\r\n");
  // With no rows the header and its line end are still written.
  EXPECT_EQ(fightToCsv(FightSummary{}),
            "Name,Type,Damage,DPS,Healing,HPS,Overheal %,Damage taken,DTPS,Threat,TPS,Crit %,Deaths"
            "\r\n");
}

TEST(ChatSummary, LinesPresentOnlyWhenTheyHaveEntries) {
  FightSummary s;
  s.name = "Toth";
  s.durationMs = 65400;
  s.rows = {makeRow("Ana", "player", 50000, 5000), makeRow("Bo", "player", 0, 0),
            makeRow("Cy", "player", 900, 90)};
  s.rows[1].healing = 100, s.rows[1].hps = 10;
  s.rows[2].healing = 200, s.rows[2].hps = 20;  // ranks before Bo by hps
  // Deaths are listed in order and not merged, so Cy appears twice.
  s.deaths = {{1, "Cy", std::nullopt}, {2, "Ana", std::nullopt}, {3, "Cy", std::nullopt}};

  EXPECT_EQ(chatSummary(s),
            "Kezo Rezov | Toth | 1:05\n"
            "DPS: 1. Ana 5,000  2. Cy 90\n"
            "HPS: 1. Cy 20  2. Bo 10\n"
            "Deaths: Cy, Ana, Cy");

  FightSummary quiet = s;
  quiet.area = "";  // empty area: no " @ "
  // Only the amounts are cleared; dps and hps keep their values. The lists must therefore vanish
  // because of the amounts, not the rates.
  for (SummaryRow& r : quiet.rows) r.damage = 0, r.healing = 0;
  quiet.deaths.clear();
  EXPECT_EQ(chatSummary(quiet), "Kezo Rezov | Toth | 1:05");

  quiet.area = "Dread Fortress";
  EXPECT_EQ(chatSummary(quiet), "Kezo Rezov | Toth @ Dread Fortress | 1:05");
}

TEST(ChatSummary, LimitCapsTheDpsList) {
  FightSummary s;
  s.name = "Dummy";
  s.durationMs = 1000;
  for (int i = 10; i >= 1; --i) {
    s.rows.push_back(makeRow(("P" + std::to_string(i)).c_str(), "player", i, i));
  }
  // Without an argument the list stops at eight of the ten rows.
  EXPECT_EQ(chatSummary(s),
            "Kezo Rezov | Dummy | 0:01\n"
            "DPS: 1. P10 10  2. P9 9  3. P8 8  4. P7 7  5. P6 6  6. P5 5  7. P4 4  8. P3 3");
  EXPECT_EQ(chatSummary(s, 2), "Kezo Rezov | Dummy | 0:01\nDPS: 1. P10 10  2. P9 9");
}

TEST(ExportFileName, NameRunsAndUtcDate) {
  struct Case {
    const char* name;
    double startedAt;
    const char* expected;
  };
  // Each run of other characters becomes one underscore, so " (" gives one and so do the two bytes
  // of a UTF-8 letter, while hyphens stay. Milliseconds are rounded down: -1 falls in the last
  // second of 1969.
  const Case cases[] = {
      {"Vorrkh the Unbroken", 0, "kezo-Vorrkh_the_Unbroken-1970-01-01-000000.csv"},
      {"Grob'thok", 1704412800000 + 86399999, "kezo-Grob_thok-2024-01-05-235959.csv"},
      {"Titan 6 -- (HM)!", 1704412800000, "kezo-Titan_6_--_HM_-2024-01-05-000000.csv"},
      {"\xC3\x9Cnter W\xC3\xA4ld", 1709164800000, "kezo-_nter_W_ld-2024-02-29-000000.csv"},
      {"Unknown", -1, "kezo-Unknown-1969-12-31-235959.csv"},
  };
  for (const Case& c : cases) {
    FightSummary s;
    s.name = c.name;
    s.startedAt = c.startedAt;
    EXPECT_EQ(exportFileName(s), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace kezo
