#pragma once
// The named and rated form of a fight: what the views render, the overlay shows, the history
// keeps and the exports write.
#include <array>
#include <cstddef>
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
  // Milliseconds since 1970-01-01 00:00 UTC: the log's midnight plus the fight's start. A log
  // whose name gives no date (the demo's among them) counts from the epoch itself, so that only
  // the time of day is meaningful, and says so with undated.
  double startedAt = 0;
  double durationMs = 0;
  std::vector<SummaryRow> rows;  // by damage, largest first
  std::vector<DeathRecord> deaths;
  // Boss fights only: "kill" once the target that names the fight has died in it, "wipe" when it
  // ended without; absent while a boss fight is open and its boss alive.
  std::optional<std::string> outcome;
  // 1, 2, … over the fights of one encounter (same name, same area) in one log or live session.
  std::optional<int64_t> pull;
  // No date was known: startedAt lies on 1970-01-01 (plus any midnights the log passed).
  bool undated = false;
};

struct ActorAbilities {
  std::vector<AbilityStats> damage;
  std::vector<AbilityStats> healing;
  std::vector<AbilityStats> taken;
};

// Raw and effective healing of one healer; overheal is the difference.
struct HealerDetail {
  std::string key;
  double raw = 0;
  double effective = 0;
  double overheal = 0;
};

// Damage absorbed for an actor and the shares of the blows aimed at it that each kind of
// mitigation turned aside (fractions of attacks).
struct TankDetail {
  std::string key;
  double absorbed = 0;
  int64_t attacks = 0;
  double miss = 0;
  double dodge = 0;
  double parry = 0;
  double deflect = 0;
  double resist = 0;
  double shield = 0;
};

struct TargetDamage {
  std::string name;
  double damage = 0;
  bool boss = false;  // a boss by name or health; the rest are adds
};

// Each actor keeps its largest targets only, so the history stays within the store.
inline constexpr std::size_t TARGETS_PER_ACTOR = 10;

// A StoredFight is a FightSummary with more fields, so everything that reads a summary
// (exports, metric ranking) takes either.
struct StoredFight : FightSummary {
  OrderedMap<ActorAbilities> abilities;  // by actor key, in actor order
  std::vector<TimelinePoint> timeline;
  std::optional<std::string> source;  // the log file's name, or "demo"
  bool live = false;
  // Added later than the members above: a fight stored by an older version has none of them.
  std::vector<std::vector<RecapEntry>> recaps;  // one per death, oldest entry first
  // By actor key; trailing zeros left out. Written as base-36 texts (see json.h); the owner's
  // seconds are the timeline's points and are not written twice.
  OrderedMap<ActorSeconds> actorTimelines;
  std::vector<HealerDetail> healers;                   // actors that healed, in actor order
  std::vector<TankDetail> tanks;                       // actors that were attacked, in actor order
  OrderedMap<std::vector<TargetDamage>> targetDamage;  // by actor key, largest first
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

// A list name, or a name whose part before its first comma is one ("Nefra, Who Bars the Way"):
// the game writes many bosses as "Name, Title".
bool isBossName(std::string_view name);

// The greater of 1,000 and lastActivity - start: time after the last hit does not count.
int64_t fightDurationMs(const Fight& fight);

struct EncounterName {
  std::string name;
  bool isBoss = false;
};
EncounterName encounterName(const Fight& fight);

// "kill", "wipe" or nothing (see FightSummary::outcome) for a fight of that encounter.
std::optional<std::string> fightOutcome(const Fight& fight, const EncounterName& encounter);

// The pull is the fight's own once the session has numbered it (at its end); an open fight's
// comes from CombatLogSession::pullNumber, passed by the caller.
FightSummary summarize(const Fight& fight, std::optional<int64_t> midnight = std::nullopt,
                       std::optional<int64_t> pull = std::nullopt);

StoredFight toStored(const Fight& fight, std::optional<int64_t> midnight = std::nullopt,
                     std::optional<std::string> source = std::nullopt,
                     std::optional<int64_t> pull = std::nullopt);

// The stored form without the detail kept for every actor (abilities, seconds, targets): what a
// page holds of a fight whose session it keeps, asking actorDetail for the one actor it shows.
// A crowd's per-actor detail is most of its stored form.
StoredFight toShown(const CombatLogSession& session, const Fight& fight,
                    std::optional<int64_t> midnight = std::nullopt,
                    std::optional<std::string> source = std::nullopt);

// One actor's detail exactly as its fight's stored form keeps it.
struct ActorDetail {
  ActorAbilities abilities;
  std::vector<TargetDamage> targets;  // largest first, at most TARGETS_PER_ACTOR
  ActorSeconds seconds;               // without the empty seconds at either end
};

// Nothing for a key the fight has no actor of.
std::optional<ActorDetail> actorDetail(const Fight& fight, std::string_view key);

// Both at once, with the pull the session gives the fight (an open one's included).
FightSummary summarize(const CombatLogSession& session, const Fight& fight,
                       std::optional<int64_t> midnight = std::nullopt);
StoredFight toStored(const CombatLogSession& session, const Fight& fight,
                     std::optional<int64_t> midnight = std::nullopt,
                     std::optional<std::string> source = std::nullopt);

// The best of several pulls of one encounter: the shortest kill, else the longest wipe (the one
// that got furthest). Index into the list; nothing for an empty list.
struct PullResult {
  bool kill = false;
  double durationMs = 0;
};
std::optional<std::size_t> bestPull(const std::vector<PullResult>& pulls);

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
