#pragma once
// The parser's working form of one line: views into the line's text, so the hot path copies
// nothing. The session reads this directly; parseLine turns it into an owning LogEvent.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "field_memo.h"
#include "kezo/fight.h"

namespace kezo {

struct NameIdView {
  std::string_view name;
  std::string_view id;        // empty when absent (an id is one or more digits)
  std::string_view instance;  // empty when absent
};

// A health run ("-"? digits and points) is a number when it has one point at most and a digit;
// absent otherwise, and when the run is empty.
std::optional<double> healthValue(std::string_view run);

struct ActorView {
  ActorKind kind = ActorKind::Npc;
  std::string_view name;
  std::string_view owner;     // companions
  std::string_view instance;  // NPCs; empty when absent
  // The health runs as written, read only when asked for: most lines never need them.
  std::string_view hpText;
  std::string_view maxHpText;

  std::optional<double> hp() const { return healthValue(hpText); }
  std::optional<double> maxHp() const { return healthValue(maxHpText); }

  // Whether the key is the name alone, so a look-up needs no composed text.
  bool keyIsName() const {
    return kind == ActorKind::Player || (kind == ActorKind::Npc && instance.empty());
  }
  void writeKey(std::string& out) const;
  // The key, composed in scratch when it is not the name.
  std::string_view key(std::string& scratch) const;
};

struct HitView {
  double amount = 0;
  bool crit = false;
  std::optional<double> effective;
  std::optional<double> absorbed;
  std::string_view damageType;  // as written; empty when absent
  std::string_view mitigation;  // as written; empty when absent
};

struct LineEvent {
  int64_t time = 0;
  bool hasSource = false;
  bool hasTarget = false;
  ActorView source;
  ActorView target;
  bool hasAbility = false;
  std::string_view ability;
  std::string_view abilityId;  // empty when absent
  std::string_view effectKind;
  std::string_view effect;
  std::string_view effectId;      // empty when absent
  std::string_view effectDetail;  // empty when absent
  std::string_view raw;
  bool hasValue = false;
  HitView value;
  std::optional<double> threat;

  // What scanLine read from the fields of earlier lines, kept for the next ones: the caller that
  // scans many lines into one LineEvent reads each recurring field once. Made on first use.
  std::unique_ptr<FieldMemo> memo;
};

// False when the line is rejected. `out` is overwritten in full but for its memo, which only
// makes the next lines faster to read.
bool scanLine(std::string_view line, LineEvent& out);
// mayHoldBreaks = false promises that the text holds no line break, which saves looking for one.
NameIdView scanNameId(std::string_view text, bool mayHoldBreaks = true);
bool scanActor(std::string_view text, ActorView& out, bool mayHoldBreaks = true);
bool scanValue(std::string_view text, HitView& out);

}  // namespace kezo
