#pragma once
// The named and rated form of a fight: what the views render, the overlay shows, the history
// keeps and the exports write.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kezo/fight.h"
#include "kezo/ordered_map.h"
#include "kezo/session.h"

namespace kezo {

struct SummaryRow {
  std::string key;
  std::string name;
  std::string kind;  // "player" or "companion"
  double damage = 0;
  double dps = 0;
  double healing = 0;  // effective
  double hps = 0;
  double overheal = 0;  // fraction; negative when effective healing exceeded the raw amount
  double taken = 0;
  double dtps = 0;
  double threat = 0;
  double tps = 0;
  int64_t deaths = 0;
  double critRate = 0;  // fraction over damage and heal hits
};

struct FightSummary {
  std::string id;  // "<midnight or 0>-<start>"
  std::string name;
  bool isBoss = false;
  std::optional<std::string> area;
  std::optional<std::string> owner;
  double startedAt = 0;  // ms since the epoch with a midnight, else session time
  double durationMs = 0;
  std::vector<SummaryRow> rows;  // by damage, largest first
  std::vector<DeathRecord> deaths;
};

struct ActorAbilities {
  std::vector<AbilityStats> damage;
  std::vector<AbilityStats> healing;
  std::vector<AbilityStats> taken;
};

// A StoredFight is a FightSummary with more fields, so everything that reads a summary
// (exports, metric ranking) takes either.
struct StoredFight : FightSummary {
  OrderedMap<ActorAbilities> abilities;  // by actor key, in actor order
  std::vector<TimelinePoint> timeline;
  std::optional<std::string> source;  // the log file's name, or "demo"
  bool live = false;
};

struct MetricInfo {
  std::string_view id;
  std::string_view label;
  std::string_view rate;
};

inline constexpr std::array<MetricInfo, 4> METRICS{{
    {"damage", "Damage", "DPS"},
    {"healing", "Healing", "HPS"},
    {"taken", "Damage taken", "DTPS"},
    {"threat", "Threat", "TPS"},
}};

struct MetricEntry {
  SummaryRow row;
  double total = 0;
  double rate = 0;
};

struct MetricValues {
  std::vector<MetricEntry> rows;  // total > 0 only, largest first
  double sum = 0;
};

// The ranking by place in the given rows, for callers that hold rows of their own.
struct RankedRow {
  std::size_t index = 0;
  double total = 0;
  double rate = 0;
};

struct MetricRanking {
  std::vector<RankedRow> rows;  // finite totals above 0 only, largest first
  double sum = 0;
};

inline constexpr std::array<std::string_view, 46> BOSS_NAMES{{
    "Operations Training Dummy",
    "Master Operations Training Dummy",
    "Training Dummy",
    "Annihilation Droid XRR-3",
    "Dread Master Brontes",
    "Dread Master Styrak",
    "Dread Master Calphayus",
    "Dread Master Raptus",
    "Dread Master Bestia",
    "Dread Master Tyrans",
    "Nefra",
    "Draxus",
    "Grob'thok",
    "Corruptor Zero",
    "Dread Guard",
    "Operator IX",
    "Kephess",
    "The Terror From Beyond",
    "Toth",
    "Zorn",
    "Soa",
    "Bonethrasher",
    "Gharj",
    "Sword Squadron",
    "Underlurker",
    "Revanite Commanders",
    "Revan",
    "Red",
    "Tyth",
    "Esne",
    "Aivela",
    "Nahut",
    "Scyva",
    "Izax",
    "Dash'roode",
    "Titan 6",
    "Thrasher",
    "Lord Kanoth",
    "Lady Dominique",
    "Commander Zarond",
    "Firebrand",
    "Stormcaller",
    "Writhing Horror",
    "Dread Council",
    "Malaphar",
    "Apex Vanguard",
}};

// A main target with at least this much maximum health makes a boss fight.
inline constexpr double BOSS_HP_THRESHOLD = 2000000;

// Default Unicode lower-casing of UTF-8 text (ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic
// and the letter-like symbols that fold into them). Bytes that are not valid UTF-8 are kept.
// Capital sigma always becomes σ: the word-final ς of the full mapping cannot change whether a
// name equals one of the (ASCII) boss names.
std::string lowerCaseText(std::string_view text);

bool isBossName(std::string_view name);

// The greater of 1,000 and lastActivity - start: time after the last hit does not count.
int64_t fightDurationMs(const Fight& fight);

struct EncounterName {
  std::string name;
  bool isBoss = false;
};
EncounterName encounterName(const Fight& fight);

FightSummary summarize(const Fight& fight, std::optional<int64_t> midnight = std::nullopt);

StoredFight toStored(const Fight& fight, std::optional<int64_t> midnight = std::nullopt,
                     std::optional<std::string> source = std::nullopt);

// At most 40 abilities, largest total first; equal totals keep first-seen order.
std::vector<AbilityStats> topAbilities(const OrderedMap<AbilityStats>& abilities);

// Actors ranked by one metric; an id outside METRICS ranks by threat. Equal totals keep the rows'
// order; a total or rate that is not a finite number ranks as nothing.
MetricRanking rankMetric(const std::vector<SummaryRow>& rows, std::string_view metricId);
MetricValues metricValues(const FightSummary& summary, std::string_view metricId);

// Local midnight of the first YYYY-MM-DD in a log file's name, in ms since the epoch.
std::optional<int64_t> logFileMidnight(std::string_view fileName);

// A whole log text read by one session without callbacks, finished: its fights are every kept
// fight of the text.
CombatLogSession parseLog(std::string_view text);

}  // namespace kezo
