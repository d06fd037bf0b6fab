// The stored size of one fight (the history keeps up to 300): a 10-minute fight of eight
// players, written as the history writes it, with and without the detail added after the first
// stored form (outcome, pull, death recaps, per-actor seconds, healer, tank and target detail).
#include <cstdio>
#include <sstream>
#include <string>

#include "kezo/demo.h"
#include "kezo/json.h"
#include "kezo/summary.h"

namespace {

// The demo's six, plus two more damage dealers: copies of two of them under other names.
std::string eightPlayerLog(double seconds) {
  kezo::DemoOptions options;
  options.seconds = seconds;
  std::string demo = kezo::generateDemoLog(options);
  std::istringstream lines(demo);
  std::string out;
  for (std::string line; std::getline(lines, line);) {
    out += line + "\n";
    for (auto [from, to] :
         {std::pair{"@Tarrik Sol#690000364026183", "@Tarrik Vane#690000364026184"},
          std::pair{"@Vexa Morn#690000065966897", "@Vexa Lorn#690000065966898"}}) {
      // Only the blows they deal: the copies add damage, not another death or a second owner.
      if (line.find(std::string("[") + from) == 15 && line.find("Damage {") != std::string::npos) {
        std::string copy = line;
        copy.replace(copy.find(from), std::string(from).size(), to);
        out += copy + "\n";
      }
    }
  }
  return out;
}

}  // namespace

int main() {
  kezo::CombatLogSession session = kezo::parseLog(eightPlayerLog(600));
  if (session.fights().empty()) return 1;
  const kezo::Fight& fight = session.fights()[0];
  kezo::StoredFight stored = kezo::toStored(session, fight, std::nullopt, "combat.txt");
  kezo::StoredFight older = stored;
  older.outcome.reset();
  older.pull.reset();
  older.recaps.clear();
  older.actorTimelines.clear();
  older.healers.clear();
  older.tanks.clear();
  older.targetDamage.clear();
  const std::size_t before = kezo::storedFightToJson(older).size();
  const std::size_t after = kezo::storedFightToJson(stored).size();
  kezo::StoredFight withoutSeconds = stored;
  withoutSeconds.actorTimelines.clear();
  const std::size_t seconds = after - kezo::storedFightToJson(withoutSeconds).size();
  std::printf("fight: %zu actors, %.0f s, %zu deaths\n", fight.actors.size(),
              stored.durationMs / 1000, stored.deaths.size());
  std::printf("stored JSON before the added detail: %zu bytes\n", before);
  std::printf("stored JSON with it:                 %zu bytes (+%zu, +%.1f%%)\n", after,
              after - before,
              100.0 * static_cast<double>(after - before) / static_cast<double>(before));
  std::printf(
      "of which per-actor seconds:           %zu bytes; outcome, pull, recaps, healers, "
      "tanks and targets: %zu bytes\n",
      seconds, after - before - seconds);
  std::printf("300 such fights: %.1f MB before, %.1f MB with it\n",
              300.0 * static_cast<double>(before) / 1e6, 300.0 * static_cast<double>(after) / 1e6);
  return 0;
}
