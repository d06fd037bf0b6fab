/*
 * Generates fights one at a time and rewrites each one's text so that names vary between them.
 * buildBenchLog passes fightText the numbers 0, 1, 2 and so on until the text is long enough, then
 * splits it into lines. Names, seeds and lengths all derive from the fight number by modular
 * arithmetic. fightText renames across the whole text before its line pass, which searches for a
 * new name.
 */
#include "bench_log.h"

#include <algorithm>
#include <array>

#include "kezo/demo.h"

namespace kezo::bench {

namespace {

constexpr std::array<std::string_view, 16> GIVEN = {
    "Aren", "Bexa",  "Cato",  "Dessa", "Eron", "Fira", "Galen", "Hesk",
    "Ilya", "Jorun", "Kessa", "Lorn",  "Myra", "Nox",  "Orla",  "Pell"};
constexpr std::array<std::string_view, 13> FAMILY = {"Vane", "Tor",   "Quell", "Rusk", "Sarn",
                                                     "Tane", "Ulric", "Voss",  "Wren", "Xan",
                                                     "Yorr", "Zell",  "Ashe"};
constexpr std::array<std::string_view, 7> COMPANIONS = {"Kaliyo", "Vette", "Torian", "Lokin",
                                                        "Mako",   "Qyzen", "Pierce"};
constexpr std::array<std::string_view, 9> BOSS_TITLES = {"Warden",   "Colossus", "Harbinger",
                                                         "Overseer", "Stalker",  "Matriarch",
                                                         "Reaver",   "Sentinel", "Behemoth"};

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  size_t at = 0;
  // The scan resumes behind each match in the old text, so a replacement containing the search
  // text is not replaced again. An empty from would never advance.
  for (size_t found; (found = text.find(from, at)) != std::string::npos; at = found + from.size()) {
    out.append(text, at, found - at);
    out.append(to);
  }
  out.append(text, at, std::string::npos);
  text.swap(out);
}

// 7 and 16 share no factor, so first names within a fight differ for up to 16 slots. Fight 1, slot
// 2 gives 19 % 16 = 3 and 25 % 13 = 12: Dessa Ashe.
std::string memberName(size_t fight, size_t slot) {
  return std::string(GIVEN[(fight * 5 + slot * 7) % GIVEN.size()]) + " " +
         std::string(FAMILY[(fight * 3 + slot * 11) % FAMILY.size()]);
}

// One demo fight made distinct: its group (all but the owner), abilities, adds and a companion.
std::string fightText(size_t fight) {
  DemoOptions options;
  // From 60 to 180 seconds: fight 4 gives 148 % 121 = 27, so 87.
  options.seconds = static_cast<double>(60 + fight * 37 % 121);
  options.seed = static_cast<double>(fight * 7919 + 1);
  options.bossName =
      std::string(BOSS_TITLES[fight % BOSS_TITLES.size()]) + " " + std::to_string(fight % 97);
  options.bossHp = 2000000 + static_cast<double>(fight % 13) * 750000;
  // Five minutes apart from 08:00; the log runs past midnight, as long sessions do.
  int64_t start = (8 * 3600 + static_cast<int64_t>(fight) * 300) % 86400;
  options.startClock = formatClock(start * 1000).substr(0, 8);
  std::string text = generateDemoLog(options);

  // An ability shared by two members takes the lower slot's mark, as the inserted " Mk" stops a
  // second match.
  for (size_t slot = 1; slot < DEMO_ROSTER.size(); ++slot) {
    const DemoCharacter& character = DEMO_ROSTER[slot];
    replaceAll(text, "@" + std::string(character.name) + "#", "@" + memberName(fight, slot) + "#");
    for (std::string_view ability : character.abilities) {
      replaceAll(
          text, "[" + std::string(ability) + " {",
          "[" + std::string(ability) + " Mk " + std::to_string((fight * 7 + slot) % 40) + " {");
    }
  }

  // Every third hit on the boss lands on one of six adds; every fourth line of one member comes
  // from that member's companion.
  const std::string bossGroup =
      "[" + *options.bossName + " {" + nameHash(*options.bossName) + "}:4001|";
  const std::string addName = "Shade " + std::to_string(fight % 50);
  const std::string companionSource = "[@" + memberName(fight, 4) + "#";
  const std::string companion = "/" + std::string(COMPANIONS[fight % COMPANIONS.size()]) +
                                " {900000000000777}:" + std::to_string(3000 + fight % 9);
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  size_t lineNumber = 0;
  for (size_t at = 0; at < text.size(); ++lineNumber) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    at = end + 1;
    size_t target = line.find(bossGroup);
    // The source field starts at column 15, behind the timestamp, so a match further on is the
    // boss as target.
    if (lineNumber % 3 == 0 && target != std::string::npos && target > 15) {
      line.replace(
          target, bossGroup.size(),
          "[" + addName + " {900000000004242}:" + std::to_string(4001 + lineNumber % 6) + "|");
    }
    if (lineNumber % 4 == 0 && line.compare(15, companionSource.size(), companionSource) == 0) {
      // Goes in before the bar that ends the source's name. The swap above only changes text
      // behind that name, so one line can take both edits.
      size_t bar = line.find('|', 15);
      line.insert(bar, companion);
    }
    out += line;
    out += '\n';
  }
  return out;
}

}  // namespace

BenchLog buildBenchLog(size_t minBytes) {
  BenchLog log;
  log.text.reserve(minBytes + (1 << 20));
  while (log.text.size() < minBytes) log.text += fightText(log.fights++);
  // Views are taken only once the text has stopped growing, since a reallocation would leave them
  // dangling.
  std::string_view text = log.text;
  log.lines.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')));
  // fightText ends every line with a line feed, so find succeeds; npos + 1 would wrap to 0 and
  // restart the scan.
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    log.lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return log;
}

}  // namespace kezo::bench
