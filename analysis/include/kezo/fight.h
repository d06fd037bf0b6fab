#pragma once
// The live fight and its accumulators, filled by CombatLogSession and read by the summary.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "kezo/ordered_map.h"
#include "kezo/stable_sequence.h"

namespace kezo {

// A running total stops at the largest double instead of becoming infinite, so every figure of a
// fight stays a number however hostile the log.
inline void addFinite(double& total, double amount) {
  total += amount;
  if (!std::isfinite(total)) total = std::copysign(std::numeric_limits<double>::max(), total);
}

enum class ActorKind { Player, Companion, Npc };

// "player", "companion" or "npc".
const char* actorKindName(ActorKind kind);

struct AbilityStats {
  std::string name;
  int64_t hits = 0;
  int64_t crits = 0;
  int64_t misses = 0;
  double total = 0;
  double max = 0;
};

// One actor's figures for one second of a fight.
struct ActorPoint {
  double damage = 0;   // done
  double healing = 0;  // effective, done
  double taken = 0;
};

// One actor's seconds, kept from the first second it did or took anything: an actor who joins a
// day-long fight late, or is one of a crowd that each strike once, holds only the seconds from
// then on instead of every second since the fight began.
class ActorSeconds {
 public:
  ActorSeconds() = default;
  // From points that stand for the seconds 0, 1, …; leading and trailing empty seconds dropped.
  explicit ActorSeconds(std::vector<ActorPoint> points);

  // Seconds 0 to size() - 1 are known; those before firstSecond() are empty.
  std::size_t size() const { return points_.empty() ? 0 : first_ + points_.size(); }
  bool empty() const { return points_.empty(); }
  std::size_t firstSecond() const { return first_; }
  // The second's figures; empty outside the kept seconds.
  ActorPoint operator[](std::size_t second) const {
    return second >= first_ && second - first_ < points_.size() ? points_[second - first_]
                                                                : ActorPoint{};
  }
  // The second's figures to add to, kept from now on. A blow lands in a second already kept or
  // in the next one, so those cases are inline; a second before firstSecond() wraps to a large
  // offset and takes the slow path.
  ActorPoint& slot(std::size_t second) {
    const std::size_t at = second - first_;
    if (at < points_.size()) return points_[at];
    if (at == points_.size() && !points_.empty()) return points_.emplace_back();
    return grownTo(second);
  }
  // True when some second holds a figure other than zero.
  bool anyActivity() const;
  // Without the empty seconds at either end.
  ActorSeconds trimmed() const;
  void shrinkToFit() { points_.shrink_to_fit(); }

 private:
  ActorPoint& grownTo(std::size_t second);

  std::size_t first_ = 0;
  std::vector<ActorPoint> points_;  // points_[i] is second first_ + i
};

// How often blows aimed at an actor were turned aside, by the mitigation word the log writes.
struct MitigationCounts {
  int64_t attacks = 0;  // every blow from an enemy, mitigated or not
  int64_t miss = 0;
  int64_t dodge = 0;
  int64_t parry = 0;
  int64_t deflect = 0;
  int64_t resist = 0;
  int64_t shield = 0;
};

struct ActorStats {
  std::string key;
  std::string name;
  ActorKind kind = ActorKind::Player;
  std::optional<std::string> owner;  // companions only
  double damage = 0;
  double healing = 0;
  double rawHealing = 0;
  double damageTaken = 0;
  double absorbedTaken = 0;
  double threat = 0;
  int64_t deaths = 0;
  OrderedMap<AbilityStats> damageAbilities;
  OrderedMap<AbilityStats> healAbilities;
  OrderedMap<AbilityStats> takenAbilities;
  ActorSeconds timeline;            // by whole seconds since the fight's start
  OrderedMap<double> targetDamage;  // damage done, by target name
  MitigationCounts mitigation;      // of the blows taken
};

struct TargetStats {
  std::string name;
  double damage = 0;
  std::optional<double> maxHp;
};

struct TimelinePoint {
  double damage = 0;       // done by the owner
  double healing = 0;      // effective, done by the owner
  double taken = 0;        // taken by the owner
  double groupDamage = 0;  // done by all friendly actors
};

// One blow or heal that reached an actor shortly before it died.
struct RecapEntry {
  int64_t before = 0;  // ms before the death
  bool heal = false;   // else damage
  std::optional<std::string> source;
  std::string ability;
  double amount = 0;
  std::optional<double> effective;  // heals
  bool crit = false;
  std::optional<double> absorbed;
  std::optional<std::string> mitigation;  // lower case
  std::optional<double> hp;               // the actor's health after it, where the log gives it
};

// A death is reviewed over this window and at most this many events, the latest kept.
inline constexpr int64_t RECAP_WINDOW_MS = 10000;
inline constexpr std::size_t RECAP_LIMIT = 20;

struct DeathRecord {
  int64_t at = 0;  // ms since the fight's start
  std::string name;
  std::optional<std::string> killedBy;
};

struct Fight {
  int64_t id = 0;
  int64_t start = 0;  // session time, ms
  int64_t end = 0;
  int64_t lastActivity = 0;
  bool ended = false;
  std::string owner;
  std::optional<std::string> area;
  // Entries that never move: a crowd of thousands joining one by one adds each actor without
  // moving the ones before it.
  OrderedMap<ActorStats, StableSequence> actors;
  OrderedMap<TargetStats> targets;
  std::vector<TimelinePoint> timeline;
  std::vector<DeathRecord> deaths;
  std::vector<std::vector<RecapEntry>> recaps;  // one per death, oldest entry first
  std::vector<std::string> fallen;              // names of enemies that died, first death first
  // Numbered by the session when the fight ends: 1, 2, … per encounter; 0 until then, and for a
  // fight without enemies.
  int64_t pull = 0;
};

}  // namespace kezo
