/*
 * Turns a recorded Fight into the forms used for display and storage: summary rows with rates,
 * ranked metrics, and a StoredFight with or without per-actor details. summarize() is the base
 * step: it settles the duration first, because the rates divide by it, then the rows, then the
 * encounter name, which the outcome depends on. toStored() and toShown() share that result, and
 * the first adds abilities, timelines and targets for the actors, which actorDetail() computes for
 * a single actor on request. Boss detection rests on lower-cased names compared with BOSS_NAMES
 * and on a health threshold. The input fight is read but not changed.
 */
#include "kezo/summary.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

#include "kezo/text.h"
#include "kezo/utf8.h"

namespace kezo {

namespace {

bool inRange(char32_t cp, char32_t first, char32_t last) {
  return cp >= first && cp <= last;
}

// Upper-case letters of a block where capitals sit at even code points and their small letters
// right after them (or at odd points, with the small letter after).
char32_t pairLower(char32_t cp, bool capitalsEven) {
  // A point of the other parity is already a small letter and comes back unchanged: with
  // capitalsEven, 0x100 becomes 0x101 and 0x101 stays.
  return ((cp % 2 == 0) == capitalsEven) ? cp + 1 : cp;
}

// The Unicode default lower-case mapping (UnicodeData simple mappings) of the scripts that occur
// in character and NPC names. U+0130 is handled by the caller (its full mapping is two points).
char32_t lowerCodePoint(char32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  // Latin-1
  if (inRange(cp, 0xC0, 0xDE) && cp != 0xD7) return cp + 32;
  // Latin Extended-A
  if (inRange(cp, 0x100, 0x12F) || inRange(cp, 0x132, 0x137) || inRange(cp, 0x14A, 0x177)) {
    return pairLower(cp, true);
  }
  // Capitals sit at odd points here, so 0x139 becomes 0x13A. The single letters 0x138 and 0x149
  // have no partner beside them and shift the parity, which is why they lie outside the ranges.
  if (inRange(cp, 0x139, 0x148) || inRange(cp, 0x179, 0x17E)) return pairLower(cp, false);
  if (cp == 0x178) return 0xFF;
  // Greek and Coptic
  if (inRange(cp, 0x370, 0x373) || cp == 0x376 || inRange(cp, 0x3D8, 0x3EF)) {
    return pairLower(cp, true);
  }
  if (cp == 0x37F) return 0x3F3;
  if (cp == 0x386) return 0x3AC;
  if (inRange(cp, 0x388, 0x38A)) return cp + 37;
  if (cp == 0x38C) return 0x3CC;
  if (inRange(cp, 0x38E, 0x38F)) return cp + 63;
  // 0x3A2 is unassigned, hence the gap. Capital sigma 0x3A3 becomes 0x3C3 wherever it stands in a
  // word, so it does not match a final sigma 0x3C2, which passes through unchanged.
  if (inRange(cp, 0x391, 0x3A1) || inRange(cp, 0x3A3, 0x3AB)) return cp + 32;
  if (cp == 0x3CF) return 0x3D7;
  if (cp == 0x3F4) return 0x3B8;
  if (cp == 0x3F7 || cp == 0x3FA) return cp + 1;
  if (cp == 0x3F9) return 0x3F2;
  if (inRange(cp, 0x3FD, 0x3FF)) return cp - 130;
  // Cyrillic and Cyrillic Supplement
  if (inRange(cp, 0x400, 0x40F)) return cp + 80;
  if (inRange(cp, 0x410, 0x42F)) return cp + 32;
  if (inRange(cp, 0x460, 0x481) || inRange(cp, 0x48A, 0x4BF) || inRange(cp, 0x4D0, 0x52F)) {
    return pairLower(cp, true);
  }
  if (cp == 0x4C0) return 0x4CF;
  // The small partner of 0x4C0 sits at the end of this run, at 0x4CF, so the pairs in between
  // start at odd points.
  if (inRange(cp, 0x4C1, 0x4CE)) return pairLower(cp, false);
  // Letter-like symbols that fold into the scripts above
  if (cp == 0x2126) return 0x3C9;  // OHM SIGN
  if (cp == 0x212A) return 'k';    // KELVIN SIGN
  if (cp == 0x212B) return 0xE5;   // ANGSTROM SIGN
  // Small letters, digits, punctuation and scripts without a rule above pass through unchanged.
  return cp;
}

}  // namespace

std::string lowerCaseText(std::string_view text) {
  std::string out;
  // Only a first estimate, as the length in bytes can change: U+0130 grows from two bytes to
  // three, and the Kelvin sign shrinks from three to one.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    std::size_t length = decodeUtf8(text, i, cp);
    if (length == 0) {
      // An invalid byte is copied as it is, and the scan moves on by one byte. That keeps the loop
      // advancing and lets decoding resume at the next valid sequence.
      out += text[i++];
      continue;
    }
    if (cp == 0x130) {
      out += "i\xCC\x87";  // LATIN CAPITAL LETTER I WITH DOT ABOVE: "i" + COMBINING DOT ABOVE
    } else {
      appendUtf8(out, lowerCodePoint(cp));
    }
    i += length;
  }
  return out;
}

// A missing initializer would leave an empty name that matches unnamed targets.
static_assert([] {
  for (std::string_view boss : BOSS_NAMES) {
    if (boss.empty()) return false;
  }
  return true;
}());

// Matches without regard to case, first the whole name and then the part before its first comma.
// The whole name goes first so that a listed name containing a comma can match too.
bool isBossName(std::string_view name) {
  // Built once, on the first call, and only read afterwards. The list and the key must go through
  // the same lowerCaseText, or equal names could differ.
  static const std::vector<std::string> lowered = [] {
    std::vector<std::string> names;
    for (std::string_view boss : BOSS_NAMES) names.push_back(lowerCaseText(boss));
    return names;
  }();
  auto listed = [&](std::string_view text) {
    std::string key = lowerCaseText(text);
    return std::find(lowered.begin(), lowered.end(), key) != lowered.end();
  };
  if (listed(name)) return true;
  // "Name, the Title" is looked up as "Name". A name starting with a comma gives an empty key,
  // which matches nothing because the list holds no empty entry.
  std::size_t comma = name.find(',');
  return comma != std::string_view::npos && listed(name.substr(0, comma));
}

// The floor of one second keeps the rates finite: a fight whose start and last activity coincide
// divides by 1 and not by 0.
int64_t fightDurationMs(const Fight& fight) {
  return std::max<int64_t>(1000, fight.lastActivity - fight.start);
}

// A listed boss wins at once, whatever its health. Otherwise the target with the most maximum
// health gives the name, and damage breaks ties.
EncounterName encounterName(const Fight& fight) {
  const TargetStats* best = nullptr;
  for (const auto& [name, target] : fight.targets) {
    if (isBossName(target.name)) return {target.name, true};
    if (best == nullptr) {
      best = &target;
      continue;
    }
    // Unknown health counts as 0, so such a target loses to one with known positive health and
    // competes with its equals on damage alone.
    double hp = target.maxHp.value_or(0);
    double bestHp = best->maxHp.value_or(0);
    if (hp > bestHp || (hp == bestHp && target.damage > best->damage)) best = &target;
  }
  if (best == nullptr) return {"Unknown", false};
  // Listed names have already returned above, so health alone decides here.
  return {best->name, best->maxHp.value_or(0) >= BOSS_HP_THRESHOLD};
}

std::optional<std::string> fightOutcome(const Fight& fight, const EncounterName& encounter) {
  if (!encounter.isBoss) return std::nullopt;
  // Tested before fight.ended, so a boss that has fallen makes a kill even while the fight is
  // still open.
  if (std::find(fight.fallen.begin(), fight.fallen.end(), encounter.name) != fight.fallen.end()) {
    return "kill";
  }
  if (fight.ended) return "wipe";
  return std::nullopt;
}

FightSummary summarize(const Fight& fight, std::optional<int64_t> midnight,
                       std::optional<int64_t> pull) {
  FightSummary summary;
  int64_t durationMs = fightDurationMs(fight);
  double seconds = static_cast<double>(durationMs) / 1000;

  summary.rows.reserve(fight.actors.size());
  for (const auto& [key, actor] : fight.actors) {
    // Damage and healing share one crit rate: 2 crits in 10 damage hits and 4 in 10 heals give 6 /
    // 20 = 0.3.
    int64_t hits = 0;
    int64_t crits = 0;
    for (const auto* abilities : {&actor.damageAbilities, &actor.healAbilities}) {
      for (const auto& [name, ability] : *abilities) {
        hits += ability.hits;
        crits += ability.crits;
      }
    }
    SummaryRow row;
    row.key = actor.key;
    row.name = actor.name;
    row.kind = actorKindName(actor.kind);
    row.damage = actor.damage;
    row.dps = actor.damage / seconds;
    row.healing = actor.healing;
    row.hps = actor.healing / seconds;
    // The share of raw healing that had no effect: 750 effective of 1000 raw gives 0.25. It turns
    // negative when the effective amount exceeds the raw one.
    row.overheal = actor.rawHealing > 0 ? 1 - actor.healing / actor.rawHealing : 0;
    // Effective healing far above a tiny raw amount would overflow.
    if (!std::isfinite(row.overheal)) row.overheal = -std::numeric_limits<double>::max();
    row.taken = actor.damageTaken;
    row.dtps = actor.damageTaken / seconds;
    row.threat = actor.threat;
    row.tps = actor.threat / seconds;
    row.deaths = actor.deaths;
    row.critRate = hits > 0 ? static_cast<double>(crits) / static_cast<double>(hits) : 0;
    summary.rows.push_back(std::move(row));
  }
  // Stable, so actors with equal damage keep their order from fight.actors.
  std::stable_sort(summary.rows.begin(), summary.rows.end(),
                   [](const SummaryRow& a, const SummaryRow& b) { return a.damage > b.damage; });

  EncounterName encounter = encounterName(fight);
  // Without a midnight the base is 0, so the id and startedAt hold only the time since midnight;
  // undated marks that case.
  int64_t base = midnight.value_or(0);
  summary.id = std::to_string(base) + "-" + std::to_string(fight.start);
  summary.name = std::move(encounter.name);
  summary.isBoss = encounter.isBoss;
  summary.area = fight.area;
  if (!fight.owner.empty()) summary.owner = fight.owner;
  summary.startedAt = static_cast<double>(base + fight.start);
  summary.undated = !midnight;
  summary.durationMs = static_cast<double>(durationMs);
  summary.deaths = fight.deaths;
  // encounter.name was moved into the summary above, so the outcome must be worked out from the
  // summary's copy.
  summary.outcome = fightOutcome(fight, {summary.name, summary.isBoss});
  // A pull number passed in takes precedence over the fight's own. Zero or less counts as not
  // given in both places.
  if (pull && *pull > 0) {
    summary.pull = pull;
  } else if (fight.pull > 0) {
    summary.pull = fight.pull;
  }
  return summary;
}

FightSummary summarize(const CombatLogSession& session, const Fight& fight,
                       std::optional<int64_t> midnight) {
  return summarize(fight, midnight, session.pullNumber(fight));
}

std::vector<AbilityStats> topAbilities(const OrderedMap<AbilityStats>& abilities) {
  std::vector<AbilityStats> list;
  list.reserve(abilities.size());
  for (const auto& [name, ability] : abilities) list.push_back(ability);
  std::stable_sort(list.begin(), list.end(),
                   [](const AbilityStats& a, const AbilityStats& b) { return a.total > b.total; });
  // Cut after sorting, so the abilities dropped are those with the smallest totals.
  if (list.size() > 40) list.resize(40);
  return list;
}

namespace {

// No attacks gives 0 and not NaN. The casts come before the division, so 1 of 4 is 0.25.
double share(int64_t count, int64_t attacks) {
  return attacks > 0 ? static_cast<double>(count) / static_cast<double>(attacks) : 0;
}

// Targets are bosses by the naming rules: on the list, or big enough to make a boss fight.
bool isBossTarget(const TargetStats& target) {
  // The health test goes first because the name test has to lower-case the name.
  return target.maxHp.value_or(0) >= BOSS_HP_THRESHOLD || isBossName(target.name);
}

ActorAbilities actorAbilities(const ActorStats& actor) {
  return ActorAbilities{topAbilities(actor.damageAbilities), topAbilities(actor.healAbilities),
                        topAbilities(actor.takenAbilities)};
}

// The actor's largest targets, largest first; isBoss(name) tells a target's kind.
template <class IsBoss>
std::vector<TargetDamage> actorTargets(const ActorStats& actor, IsBoss&& isBoss) {
  std::vector<TargetDamage> list;
  list.reserve(actor.targetDamage.size());
  for (const auto& target : actor.targetDamage) {
    // isBoss runs for every target, including those the cut below removes.
    list.push_back(TargetDamage{target.first, target.second, isBoss(target.first)});
  }
  std::stable_sort(list.begin(), list.end(), [](const TargetDamage& a, const TargetDamage& b) {
    return a.damage > b.damage;
  });
  if (list.size() > TARGETS_PER_ACTOR) list.resize(TARGETS_PER_ACTOR);
  return list;
}

bool isBossTargetNamed(const Fight& fight, const std::string& name) {
  // A name absent from the fight's targets is no boss, even if BOSS_NAMES lists it.
  const TargetStats* stats = fight.targets.find(name);
  return stats != nullptr && isBossTarget(*stats);
}

// What the stored form keeps of every actor beside the rows, except each actor's own abilities,
// seconds and targets (addActorDetails).
void addDetails(StoredFight& stored, const Fight& fight) {
  stored.recaps = fight.recaps;
  // Recaps pair with deaths by index, so both lists must have the same length: missing recaps
  // become empty entries and surplus ones are dropped.
  stored.recaps.resize(fight.deaths.size());
  for (const auto& entry : fight.actors) {
    const ActorStats& actor = entry.second;
    if (actor.rawHealing > 0 || actor.healing > 0) {
      stored.healers.push_back(HealerDetail{actor.key, actor.rawHealing, actor.healing,
                                            actor.rawHealing - actor.healing});
    }
    const MitigationCounts& m = actor.mitigation;
    // Absorbed damage alone is enough for an entry; its attack shares are then all 0.
    if (m.attacks > 0 || actor.absorbedTaken > 0) {
      stored.tanks.push_back(TankDetail{actor.key, actor.absorbedTaken, m.attacks,
                                        share(m.miss, m.attacks), share(m.dodge, m.attacks),
                                        share(m.parry, m.attacks), share(m.deflect, m.attacks),
                                        share(m.resist, m.attacks), share(m.shield, m.attacks)});
    }
  }
}

void addActorDetails(StoredFight& stored, const Fight& fight) {
  // Not a structured binding: clang 14 (emscripten's) cannot capture one in a lambda.
  for (const auto& entry : fight.actors) {
    const ActorStats& actor = entry.second;
    stored.abilities.findOrCreate(entry.first, [&] { return actorAbilities(actor); });
  }
  // Remembers the verdict for each target name across actors, as a group mostly hits the same
  // targets.
  OrderedMap<bool> bossTargets;
  for (const auto& entry : fight.actors) {
    const ActorStats& actor = entry.second;
    if (actor.timeline.anyActivity()) {
      stored.actorTimelines.findOrCreate(actor.key, [&] { return actor.timeline.trimmed(); });
    }
    // Comes after the timeline step, so an actor who damaged nobody still keeps a timeline.
    if (actor.targetDamage.empty()) continue;
    std::vector<TargetDamage> list = actorTargets(actor, [&](const std::string& name) {
      return bossTargets.findOrCreate(name, [&] { return isBossTargetNamed(fight, name); });
    });
    stored.targetDamage.findOrCreate(actor.key, [&] { return std::move(list); });
  }
}

StoredFight storedWithoutActorDetails(const Fight& fight, std::optional<int64_t> midnight,
                                      std::optional<std::string> source,
                                      std::optional<int64_t> pull) {
  StoredFight stored;
  // Assigning through the base reference fills just the FightSummary part; the members StoredFight
  // adds are set below.
  static_cast<FightSummary&>(stored) = summarize(fight, midnight, pull);
  stored.timeline = fight.timeline;
  stored.source = std::move(source);
  stored.live = !fight.ended;
  addDetails(stored, fight);
  return stored;
}

}  // namespace

StoredFight toStored(const CombatLogSession& session, const Fight& fight,
                     std::optional<int64_t> midnight, std::optional<std::string> source) {
  return toStored(fight, midnight, std::move(source), session.pullNumber(fight));
}

// A kill beats a wipe, a shorter kill beats a longer one, and a longer wipe beats a shorter one.
// With wipes of 200 and 300 s and a kill of 250 s, the kill wins. Ties keep the earlier pull, and
// an empty list gives no index.
std::optional<std::size_t> bestPull(const std::vector<PullResult>& pulls) {
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < pulls.size(); ++i) {
    if (!best) {
      best = i;
      continue;
    }
    const PullResult& a = pulls[i];
    const PullResult& b = pulls[*best];
    bool better = a.kill != b.kill
                      ? a.kill
                      : (a.kill ? a.durationMs < b.durationMs : a.durationMs > b.durationMs);
    if (better) best = i;
  }
  return best;
}

StoredFight toStored(const Fight& fight, std::optional<int64_t> midnight,
                     std::optional<std::string> source, std::optional<int64_t> pull) {
  StoredFight stored = storedWithoutActorDetails(fight, midnight, std::move(source), pull);
  addActorDetails(stored, fight);
  return stored;
}

// Leaves out the abilities, timelines and targets of the actors; actorDetail() gives them for one
// actor.
StoredFight toShown(const CombatLogSession& session, const Fight& fight,
                    std::optional<int64_t> midnight, std::optional<std::string> source) {
  return storedWithoutActorDetails(fight, midnight, std::move(source), session.pullNumber(fight));
}

std::optional<ActorDetail> actorDetail(const Fight& fight, std::string_view key) {
  const ActorStats* actor = fight.actors.find(key);
  if (actor == nullptr) return std::nullopt;
  ActorDetail detail;
  detail.abilities = actorAbilities(*actor);
  detail.targets =
      actorTargets(*actor, [&](const std::string& name) { return isBossTargetNamed(fight, name); });
  if (actor->timeline.anyActivity()) detail.seconds = actor->timeline.trimmed();
  return detail;
}

// An id other than damage, healing or taken ranks by threat, the starting choice.
MetricRanking rankMetric(const std::vector<SummaryRow>& rows, std::string_view metricId) {
  double SummaryRow::*total = &SummaryRow::threat;
  double SummaryRow::*rate = &SummaryRow::tps;
  if (metricId == "damage") {
    total = &SummaryRow::damage, rate = &SummaryRow::dps;
  } else if (metricId == "healing") {
    total = &SummaryRow::healing, rate = &SummaryRow::hps;
  } else if (metricId == "taken") {
    total = &SummaryRow::taken, rate = &SummaryRow::dtps;
  }
  MetricRanking ranking;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const SummaryRow& row = rows[i];
    // NaN fails the first test, which also protects the sort, since NaN has no consistent order.
    if (row.*total > 0 && std::isfinite(row.*total) && std::isfinite(row.*rate)) {
      // The index points into the rows as passed, so it holds only while their order stays the
      // same.
      ranking.rows.push_back({i, row.*total, row.*rate});
    }
  }
  std::stable_sort(ranking.rows.begin(), ranking.rows.end(),
                   [](const RankedRow& a, const RankedRow& b) { return a.total > b.total; });
  for (const RankedRow& entry : ranking.rows) addFinite(ranking.sum, entry.total);
  return ranking;
}

MetricValues metricValues(const FightSummary& summary, std::string_view metricId) {
  MetricRanking ranking = rankMetric(summary.rows, metricId);
  MetricValues values;
  values.rows.reserve(ranking.rows.size());
  for (const RankedRow& entry : ranking.rows) {
    values.rows.push_back({summary.rows[entry.index], entry.total, entry.rate});
  }
  values.sum = ranking.sum;
  return values;
}

// Takes the first date-shaped run in the name and returns local midnight in milliseconds.
std::optional<int64_t> logFileMidnight(std::string_view fileName) {
  // YYYY-MM-DD is ten characters: four digits, "-", two digits, "-", two digits.
  static constexpr std::string_view shape = "dddd-dd-dd";
  // Reads ten characters unchecked; the bound of the loop below guarantees them. number() relies
  // on this check for its digits.
  auto matchesAt = [&](std::size_t i) {
    for (std::size_t k = 0; k < shape.size(); ++k) {
      char c = fileName[i + k];
      if (shape[k] == 'd' ? !isDigit(c) : c != '-') return false;
    }
    return true;
  };
  auto number = [&](std::size_t i, std::size_t count) {
    int value = 0;
    for (std::size_t k = 0; k < count; ++k) value = value * 10 + (fileName[i + k] - '0');
    return value;
  };
  // Written as a sum because size() - shape.size() would wrap around for names under ten
  // characters.
  for (std::size_t i = 0; i + shape.size() <= fileName.size(); ++i) {
    if (!matchesAt(i)) continue;
    std::tm day{};
    day.tm_year = number(i, 4) - 1900;
    day.tm_mon = number(i + 5, 2) - 1;  // out-of-range months and days roll over in mktime
    day.tm_mday = number(i + 8, 2);
    // Lets mktime decide whether daylight saving applies on that day; a fixed 0 or 1 could shift
    // midnight by an hour.
    day.tm_isdst = -1;
    std::time_t seconds = std::mktime(&day);
    if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<int64_t>(seconds) * 1000;
  }
  return std::nullopt;
}

}  // namespace kezo
