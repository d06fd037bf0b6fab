#pragma once
// One combat log line to one LogEvent. The parser is lenient: only the five leading bracket
// groups and the time in the first are required; anything else it cannot read becomes absent.
// All functions are pure and keep no state between lines.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kezo/fight.h"

namespace kezo {

struct ActorRef {
  // Identity within a fight: a player's name; "owner/companion" for a companion;
  // "name:instance" for an NPC with an instance number, else its name.
  std::string key;
  std::string name;  // may be empty
  ActorKind kind = ActorKind::Npc;
  std::optional<std::string> owner;  // companions only
  std::optional<double> hp;
  std::optional<double> maxHp;
};

struct HitValue {
  double amount = 0;
  bool crit = false;
  std::optional<double> effective;
  std::optional<double> absorbed;
  std::optional<std::string> damageType;  // lower case
  std::optional<std::string> mitigation;  // lower case
};

struct LogEvent {
  int64_t time = 0;  // ms since midnight
  std::optional<ActorRef> source;
  std::optional<ActorRef> target;
  std::optional<std::string> ability;
  std::optional<std::string> abilityId;  // digit text
  std::string effectKind;
  std::string effect;
  std::optional<std::string> effectId;      // digit text
  std::optional<std::string> effectDetail;  // never empty
  std::string raw;                          // the line less one final carriage return
  std::optional<HitValue> value;
  std::optional<double> threat;
};

struct NameId {
  std::string name;
  std::optional<std::string> id;        // digit text
  std::optional<std::string> instance;  // digit text
};

// The text of one line without its line feed; nothing when the line is rejected.
std::optional<LogEvent> parseLine(std::string_view line);

// "H:MM:SS.f" to "HH:MM:SS.fff" as ms since midnight; no part is range-checked.
std::optional<int64_t> parseTimestamp(std::string_view text);

// The content of an actor group; nothing for an empty group.
std::optional<ActorRef> parseActor(std::string_view text);

// A name optionally ending in "{digits}" and ":digits". Never fails.
NameId parseNameId(std::string_view text);

// The inside of a value group, without its outer parentheses.
std::optional<HitValue> parseValue(std::string_view text);

}  // namespace kezo
