#pragma once
// The live fight and its accumulators, filled by CombatLogSession and read by the summary.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "kezo/ordered_map.h"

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
  OrderedMap<ActorStats> actors;
  OrderedMap<TargetStats> targets;
  std::vector<TimelinePoint> timeline;
  std::vector<DeathRecord> deaths;
};

}  // namespace kezo
