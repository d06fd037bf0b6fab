#include "kezo/session.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "kezo/summary.h"
#include "kezo/text.h"
#include "line_event.h"
#include "recent_blows.h"

namespace kezo {

namespace {

constexpr int64_t ONE_DAY_MS = 86400000;
constexpr int64_t HALF_DAY_MS = 43200000;

bool isFriendly(bool present, const ActorView& actor) {
  return present && (actor.kind == ActorKind::Player || actor.kind == ActorKind::Companion);
}

std::string_view abilityName(const LineEvent& event) {
  if (event.hasAbility && !event.ability.empty()) return event.ability;
  if (!event.effect.empty()) return event.effect;
  return "Unknown";
}

// What a line means to the session, decided once per line.
enum class LineKind {
  AreaEntered,
  DisciplineChanged,
  EnterCombat,
  ExitCombat,
  Damage,
  Heal,
  Death,
  Other
};

// The effects the session acts on, as small numbers: what an effect id or an effect name
// stands for, so that a line's kind is decided with integer compares.
enum class Effect { None, EnterCombat, ExitCombat, Damage, Heal, Death };

// A 15-byte id as two overlapping words: comparing the words is comparing the texts.
struct IdWords {
  uint64_t head = 0;
  uint64_t tail = 0;
  bool operator==(const IdWords&) const = default;
};
constexpr std::size_t ID_DIGITS = 15;
IdWords idWords(std::string_view id) {
  IdWords words;
  std::memcpy(&words.head, id.data(), sizeof words.head);
  std::memcpy(&words.tail, id.data() + ID_DIGITS - sizeof words.tail, sizeof words.tail);
  return words;
}

Effect effectOfId(std::string_view id) {
  // Every known id has 15 digits, so most other ids are turned away by their length alone.
  static_assert(IDS.damage.size() == ID_DIGITS && IDS.heal.size() == ID_DIGITS &&
                IDS.death.size() == ID_DIGITS && IDS.enterCombat.size() == ID_DIGITS &&
                IDS.exitCombat.size() == ID_DIGITS);
  if (id.size() != ID_DIGITS) return Effect::None;
  static const std::pair<IdWords, Effect> known[] = {
      {idWords(IDS.enterCombat), Effect::EnterCombat},
      {idWords(IDS.exitCombat), Effect::ExitCombat},
      {idWords(IDS.damage), Effect::Damage},
      {idWords(IDS.heal), Effect::Heal},
      {idWords(IDS.death), Effect::Death},
  };
  const IdWords words = idWords(id);
  for (const auto& [knownWords, effect] : known) {
    if (words == knownWords) return effect;
  }
  return Effect::None;
}

Effect effectOfName(std::string_view name) {
  // The names differ in length, so one compare settles each.
  switch (name.size()) {
    case 11:
      return sameText(name, "EnterCombat") ? Effect::EnterCombat : Effect::None;
    case 10:
      return sameText(name, "ExitCombat") ? Effect::ExitCombat : Effect::None;
    case 6:
      return sameText(name, "Damage") ? Effect::Damage : Effect::None;
    case 4:
      return sameText(name, "Heal") ? Effect::Heal : Effect::None;
    case 5:
      return sameText(name, "Death") ? Effect::Death : Effect::None;
    default:
      return Effect::None;
  }
}

LineKind lineKind(const LineEvent& event) {
  const std::string_view kind = event.effectKind;
  if (sameText(kind, "AreaEntered")) return LineKind::AreaEntered;
  if (sameText(kind, "DisciplineChanged")) return LineKind::DisciplineChanged;
  // An effect is known by its id or by its name; where the two disagree, the earlier rule wins.
  const Effect byId = effectOfId(event.effectId);
  const Effect byName = effectOfName(event.effect);
  auto is = [&](Effect effect) { return byId == effect || byName == effect; };
  if (is(Effect::EnterCombat)) return LineKind::EnterCombat;
  if (is(Effect::ExitCombat)) return LineKind::ExitCombat;
  if (sameText(kind, "ApplyEffect")) {
    if (is(Effect::Damage)) return LineKind::Damage;
    if (is(Effect::Heal)) return LineKind::Heal;
  }
  if (is(Effect::Death)) return LineKind::Death;
  return LineKind::Other;
}

// Drops "{digits}" groups, folds white-space runs into one space and trims; empty is absent.
std::optional<std::string> cleanDetail(std::string_view detail) {
  if (detail.empty()) return std::nullopt;
  std::string stripped;
  stripped.reserve(detail.size());
  for (std::size_t i = 0; i < detail.size();) {
    if (detail[i] == '{') {
      std::size_t j = i + 1;
      while (j < detail.size() && isDigit(detail[j])) ++j;
      if (j > i + 1 && j < detail.size() && detail[j] == '}') {
        i = j + 1;
        continue;
      }
    }
    stripped += detail[i++];
  }
  std::string folded;
  folded.reserve(stripped.size());
  for (std::size_t i = 0; i < stripped.size();) {
    std::size_t after = skipWhiteSpace(stripped, i);
    if (after > i) {
      folded += ' ';
      i = after;
    } else {
      folded += stripped[i++];
    }
  }
  std::string_view trimmed = trim(folded);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::string joinPresent(std::string_view first, const std::optional<std::string>& second,
                        std::string_view separator) {
  std::string out(first);
  if (second && !second->empty()) {
    if (!out.empty()) out += separator;
    out += *second;
  }
  return out;
}

void recordHit(OrderedMap<AbilityStats>& map, std::string_view name, double amount, bool crit,
               bool miss) {
  AbilityStats& stats = map.findOrCreate(name, [&] {
    AbilityStats created;
    created.name = std::string(name);
    return created;
  });
  if (miss) {
    ++stats.misses;
    return;
  }
  ++stats.hits;
  if (crit) ++stats.crits;
  addFinite(stats.total, amount);
  if (amount > stats.max) stats.max = amount;
}

// key is ref.key() and keyHash its hashKey, when the caller has them already.
ActorStats& actorStats(Fight& fight, const ActorView& ref, std::string_view key, uint64_t keyHash) {
  return fight.actors.findOrCreate(key, keyHash, [&] {
    ActorStats created;
    created.key = std::string(key);
    created.name = std::string(ref.name);
    created.kind = ref.kind;
    if (ref.kind == ActorKind::Companion) created.owner = std::string(ref.owner);
    return created;
  });
}

ActorStats& actorStats(Fight& fight, const ActorView& ref, std::string& scratch) {
  std::string_view key = ref.key(scratch);
  return actorStats(fight, ref, key, hashKey(key));
}

// Fights of one name in different areas are different encounters.
std::string encounterKey(const Fight& fight) {
  std::string key = fight.area.value_or(std::string());
  key += '\n';
  key += encounterName(fight).name;
  return key;
}

ActorPoint& actorPoint(ActorStats& actor, std::size_t second) {
  return actor.timeline.slot(second);
}

bool equalsLowerCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// Every blow from an enemy is an attack; the word the log writes after "-" says what turned it
// aside.
void countMitigation(MitigationCounts& counts, std::string_view word) {
  ++counts.attacks;
  if (word.empty()) return;
  const std::pair<std::string_view, int64_t MitigationCounts::*> kinds[] = {
      {"miss", &MitigationCounts::miss},     {"dodge", &MitigationCounts::dodge},
      {"parry", &MitigationCounts::parry},   {"deflect", &MitigationCounts::deflect},
      {"resist", &MitigationCounts::resist}, {"shield", &MitigationCounts::shield},
  };
  for (const auto& [name, field] : kinds) {
    if (equalsLowerCase(word, name)) {
      ++(counts.*field);
      return;
    }
  }
}

TimelinePoint& point(Fight& fight, int64_t second) {
  auto index = static_cast<std::size_t>(second);
  std::vector<TimelinePoint>& timeline = fight.timeline;
  if (index < timeline.size()) return timeline[index];
  // A fight's clock moves on a second at a time.
  if (index == timeline.size()) return timeline.emplace_back();
  timeline.resize(index + 1);
  return timeline[index];
}

}  // namespace

CombatLogSession::CombatLogSession(SessionEvents events)
    : events_(std::move(events)),
      recentBlows_(std::make_unique<RecentBlows>()),
      line_(std::make_unique<LineEvent>()) {}
CombatLogSession::~CombatLogSession() = default;
CombatLogSession::CombatLogSession(CombatLogSession&& other) noexcept {
  *this = std::move(other);
}

// Written out so that the moved-from session is left without an open fight instead of pointing
// at a fight it no longer owns.
CombatLogSession& CombatLogSession::operator=(CombatLogSession&& other) noexcept {
  if (this == &other) return *this;
  events_ = std::move(other.events_);
  owner_ = std::move(other.owner_);
  area_ = std::move(other.area_);
  discipline_ = std::move(other.discipline_);
  fights_ = std::move(other.fights_);
  current_ = std::exchange(other.current_, nullptr);
  linesRead_ = other.linesRead_;
  linesSkipped_ = other.linesSkipped_;
  buffer_ = std::move(other.buffer_);
  bufferStart_ = std::exchange(other.bufferStart_, 0);
  scanned_ = std::exchange(other.scanned_, 0);
  input_ = {};
  inputPos_ = 0;
  readingInput_ = false;
  stopRequested_ = false;
  dayOffset_ = other.dayOffset_;
  lastRawTime_ = other.lastRawTime_;
  lastTime_ = other.lastTime_;
  nextId_ = other.nextId_;
  lastHitOn_ = std::move(other.lastHitOn_);
  maxHpSeen_ = std::move(other.maxHpSeen_);
  recentBlows_ = std::move(other.recentBlows_);
  other.recentBlows_ = std::make_unique<RecentBlows>();
  line_ = std::move(other.line_);
  other.line_ = std::make_unique<LineEvent>();
  pullsByEncounter_ = std::move(other.pullsByEncounter_);
  other.buffer_.clear();
  other.fights_.clear();
  return *this;
}

void CombatLogSession::feed(std::string_view text) {
  stopRequested_ = false;
  if (bufferStart_ >= buffer_.size()) {
    buffer_.clear();
    bufferStart_ = scanned_ = 0;
  }
  if (!buffer_.empty()) {
    // Only a partial line (or lines left by an interrupted feed) lies after bufferStart_, so
    // dropping the handled prefix here keeps the cost linear in the text.
    buffer_.erase(0, bufferStart_);
    scanned_ -= std::min(scanned_, bufferStart_);
    bufferStart_ = 0;
    buffer_.append(text);
    handleLines();
    return;
  }
  // Nothing pending: read lines straight from the text, without copying it. Before any callback
  // the unread rest is moved into buffer_ (spillInput), so a callback that never returns to us
  // still leaves those lines for the next feed.
  input_ = text;
  inputPos_ = 0;
  readingInput_ = true;
  while (readingInput_) {
    const std::size_t lineFeed = findByte(input_, '\n', inputPos_);
    if (lineFeed == std::string_view::npos) {
      buffer_.assign(input_.substr(inputPos_));
      scanned_ = buffer_.size();
      readingInput_ = false;
      input_ = {};
      return;
    }
    std::string_view line = input_.substr(inputPos_, lineFeed - inputPos_);
    inputPos_ = lineFeed + 1;
    handleRaw(line);
  }
  input_ = {};
  handleLines();
}

void CombatLogSession::spillInput() {
  if (!readingInput_) return;
  buffer_.assign(input_.substr(inputPos_));
  bufferStart_ = 0;
  scanned_ = 0;
  readingInput_ = false;
}

void CombatLogSession::handleLines() {
  // A callback that asks to stop has already moved the unread input into buffer_ (spillInput).
  while (!stopRequested_) {
    std::size_t from = std::max(bufferStart_, scanned_);
    const std::size_t lineFeed = findByte(buffer_, '\n', from);
    if (lineFeed == std::string_view::npos) {
      scanned_ = buffer_.size();
      return;
    }
    std::string_view line(buffer_.data() + bufferStart_, lineFeed - bufferStart_);
    // The line leaves the buffer before it is handled: a callback that fails leaves the session
    // ready to go on with the next line.
    bufferStart_ = lineFeed + 1;
    scanned_ = bufferStart_;
    handleRaw(line);
  }
}

void CombatLogSession::flush() {
  stopRequested_ = false;
  handleLines();
  if (stopRequested_) return;
  std::string rest = buffer_.substr(bufferStart_);
  buffer_.clear();
  bufferStart_ = 0;
  scanned_ = 0;
  if (!isBlank(rest)) handleRaw(rest);
}

void CombatLogSession::finish() {
  flush();
  if (stopRequested_) return;
  closeOpenFight();
}

void CombatLogSession::closeIfIdle(int64_t now) {
  if (current_ && now - current_->lastActivity > IDLE_CLOSE_MS) {
    closeFight(current_->lastActivity);
  }
}

void CombatLogSession::closeOpenFight() {
  if (current_) closeFight(current_->lastActivity);
}

const Fight* CombatLogSession::fightAt(std::size_t index) const {
  return index < fights_.size() ? fights_[index].get() : nullptr;
}

const Fight* CombatLogSession::fightById(int64_t id) const {
  // Fights are kept in opening order, so their ids ascend.
  auto it = std::lower_bound(fights_.begin(), fights_.end(), id,
                             [](const std::unique_ptr<Fight>& f, int64_t v) { return f->id < v; });
  return it != fights_.end() && (*it)->id == id ? it->get() : nullptr;
}

int64_t CombatLogSession::pullNumber(const Fight& fight) const {
  if (fight.pull > 0 || fight.targets.empty()) return fight.pull;
  auto it = pullsByEncounter_.find(encounterKey(fight));
  return (it == pullsByEncounter_.end() ? 0 : it->second) + 1;
}

std::vector<std::unique_ptr<Fight>> CombatLogSession::takeFights() {
  std::vector<std::unique_ptr<Fight>> taken;
  std::size_t count = fights_.size() - (current_ ? 1 : 0);
  taken.reserve(count);
  for (std::size_t i = 0; i < count; ++i) taken.push_back(std::move(fights_[i]));
  fights_.erase(fights_.begin(), fights_.begin() + static_cast<std::ptrdiff_t>(count));
  return taken;
}

void CombatLogSession::handleRaw(std::string_view line) {
  if (isBlank(line)) return;
  LineEvent& event = *line_;
  if (!scanLine(line, event)) {
    ++linesSkipped_;
    return;
  }
  ++linesRead_;
  handle(event);
}

int64_t CombatLogSession::absTime(int64_t timeOfDay) {
  if (lastRawTime_ >= 0 && timeOfDay < lastRawTime_ - HALF_DAY_MS) dayOffset_ += ONE_DAY_MS;
  lastRawTime_ = timeOfDay;
  return timeOfDay + dayOffset_;
}

bool CombatLogSession::ownerKnown() const {
  return owner_ && !owner_->empty();
}

// The owner is the first player seen entering an area, changing discipline, entering combat or in
// a blow outside a fight; until then any player may be the owner.
bool CombatLogSession::isOwner(bool present, const ActorView& actor) const {
  return present && actor.kind == ActorKind::Player &&
         (!ownerKnown() || sameText(actor.name, *owner_));
}

bool CombatLogSession::claimOwner(bool present, const ActorView& actor) {
  if (!ownerKnown() && isOwner(present, actor)) owner_ = std::string(actor.name);
  return isOwner(present, actor);
}

void CombatLogSession::handle(const LineEvent& event) {
  const int64_t t = absTime(event.time);
  lastTime_ = t;
  if (current_ && t - current_->lastActivity > IDLE_CLOSE_MS) closeFight(current_->lastActivity);

  switch (lineKind(event)) {
    case LineKind::AreaEntered:
      return onAreaEntered(event);
    case LineKind::DisciplineChanged:
      return onDisciplineChanged(event);
    case LineKind::EnterCombat:
      return onEnterCombat(event, t);
    case LineKind::ExitCombat:
      return onExitCombat(event, t);
    case LineKind::Death:
      return onDeath(event, t);
    case LineKind::Damage:
      return onHit(event, t, true);
    case LineKind::Heal:
      return onHit(event, t, false);
    case LineKind::Other:
      return addThreat(event);
  }
}

void CombatLogSession::onAreaEntered(const LineEvent& event) {
  claimOwner(event.hasSource, event.source);
  area_ = joinPresent(event.effect, cleanDetail(event.effectDetail), " ");
  if (current_) closeFight(current_->lastActivity);
  if (events_.onArea) {
    spillInput();
    events_.onArea(*area_);
  }
}

void CombatLogSession::onDisciplineChanged(const LineEvent& event) {
  // A line without a source can only be the owner's while nobody has been taken for the owner.
  const bool owners = event.hasSource ? claimOwner(true, event.source) : !owner_;
  if (!owners) return;
  std::optional<std::string> detail = cleanDetail(event.effectDetail);
  if (detail && !detail->empty() && (*detail)[0] == '/') detail->erase(0, 1);
  discipline_ = joinPresent(event.effect, detail, " / ");
}

// Anyone else's combat edges are ordinary lines.
void CombatLogSession::onEnterCombat(const LineEvent& event, int64_t t) {
  if (!claimOwner(event.hasSource, event.source)) return addThreat(event);
  if (current_) closeFight(current_->lastActivity);
  openFight(t);
}

void CombatLogSession::onExitCombat(const LineEvent& event, int64_t t) {
  if (!isOwner(event.hasSource, event.source)) return addThreat(event);
  if (current_) closeFight(t);
}

void CombatLogSession::onDeath(const LineEvent& event, int64_t t) {
  if (!current_) return;
  Fight& fight = *current_;
  if (!isFriendly(event.hasTarget, event.target)) {
    // The fallen decide kill or wipe.
    if (event.hasTarget && std::find(fight.fallen.begin(), fight.fallen.end(), event.target.name) ==
                               fight.fallen.end()) {
      fight.fallen.emplace_back(event.target.name);
    }
    return addThreat(event);
  }
  ActorStats& dead = actorStats(fight, event.target, keyScratch_);
  ++dead.deaths;
  DeathRecord record;
  record.at = t - fight.start;
  record.name = std::string(event.target.name);
  if (const LastBlow* blow = lastHitOn_.find(dead.key)) {
    const LastBlow& last = *blow;
    std::string& text = record.killedBy.emplace(last.ability);
    if (last.bySource) {
      text += " (";
      text += last.source;
      text += ')';
    }
  }
  fight.deaths.push_back(std::move(record));
  fight.recaps.push_back(recentBlows_->recap(dead.key, t));
}

void CombatLogSession::addThreat(const LineEvent& event) {
  if (!current_ || !event.threat || *event.threat == 0) return;
  if (!isFriendly(event.hasSource, event.source)) return;
  addFinite(actorStats(*current_, event.source, keyScratch_).threat, *event.threat);
}

// What the damage and healing rules share about one blow with a value, inside a fight.
struct CombatLogSession::Blow {
  const LineEvent& event;
  Fight& fight;
  TimelinePoint& second;
  std::size_t secondIndex;
  std::string_view ability;
  bool miss;
  bool sourceFriendly;
  ActorStats* sourceStats;  // set once the source's entry exists
  // For a friendly target: its key and the key's hash, shared by every look-up of the blow.
  std::string_view targetKey;
  uint64_t targetKeyHash;
};

void CombatLogSession::onHit(const LineEvent& event, int64_t t, bool damage) {
  // A blow by or on the owner opens a fight when none is open.
  if (!current_ &&
      (claimOwner(event.hasSource, event.source) || claimOwner(event.hasTarget, event.target))) {
    openFight(t);
  }
  if (!current_ || !event.hasValue) return;
  Fight& fight = *current_;
  // A line written slightly out of order must not pull the fight's end back.
  fight.lastActivity = std::max(fight.lastActivity, t);
  fight.end = std::max(fight.end, t);

  const int64_t sinceStart = t - fight.start;
  Blow blow{event,
            fight,
            point(fight, sinceStart > 0 ? sinceStart / 1000 : 0),
            static_cast<std::size_t>(sinceStart > 0 ? sinceStart / 1000 : 0),
            abilityName(event),
            event.value.amount == 0 && !event.value.mitigation.empty(),
            isFriendly(event.hasSource, event.source),
            nullptr,
            {},
            0};
  if (blow.sourceFriendly && event.threat && *event.threat != 0) {
    blow.sourceStats = &actorStats(fight, event.source, keyScratch_);
    addFinite(blow.sourceStats->threat, *event.threat);
  }
  // Whatever reaches a friend, from anyone, may be read back when that friend dies.
  const bool targetFriendly = isFriendly(event.hasTarget, event.target);
  if (targetFriendly) {
    blow.targetKey = event.target.key(targetKeyScratch_);
    blow.targetKeyHash = hashKey(blow.targetKey);
    recentBlows_->remember(blow.targetKey, blow.targetKeyHash, t, event, !damage, blow.ability);
  }
  if (damage) {
    if (blow.sourceFriendly && !targetFriendly) dealDamage(blow);
    if (targetFriendly && !blow.sourceFriendly) takeDamage(blow);
  } else if (blow.sourceFriendly) {
    heal(blow);
  }
}

ActorStats& CombatLogSession::sourceStats(Blow& blow) {
  if (!blow.sourceStats) blow.sourceStats = &actorStats(blow.fight, blow.event.source, keyScratch_);
  return *blow.sourceStats;
}

void CombatLogSession::dealDamage(Blow& blow) {
  const LineEvent& event = blow.event;
  const double amount = event.value.amount;
  ActorStats& dealer = sourceStats(blow);
  addFinite(dealer.damage, amount);
  recordHit(dealer.damageAbilities, blow.ability, amount, event.value.crit, blow.miss);
  addFinite(blow.second.groupDamage, amount);
  if (isOwner(event.hasSource, event.source)) addFinite(blow.second.damage, amount);
  addFinite(actorPoint(dealer, blow.secondIndex).damage, amount);
  if (!event.hasTarget) return;
  const uint64_t nameHash = hashKey(event.target.name);
  addFinite(dealer.targetDamage.findOrCreate(event.target.name, nameHash, [] { return 0.0; }),
            amount);
  const std::size_t targetIndex =
      blow.fight.targets.findOrCreateIndex(event.target.name, nameHash, [&] {
        TargetStats created;
        created.name = std::string(event.target.name);
        return created;
      });
  TargetStats& target = blow.fight.targets.valueAt(targetIndex);
  addFinite(target.damage, amount);
  if (targetIndex >= maxHpSeen_.size()) maxHpSeen_.resize(targetIndex + 1);
  std::string& seen = maxHpSeen_[targetIndex];
  if (sameText(seen, event.target.maxHpText)) return;
  seen.assign(event.target.maxHpText);
  std::optional<double> maxHp = event.target.maxHp();
  if (maxHp && *maxHp != 0 && (!target.maxHp || *target.maxHp < *maxHp)) target.maxHp = maxHp;
}

void CombatLogSession::takeDamage(Blow& blow) {
  const LineEvent& event = blow.event;
  const double amount = event.value.amount;
  ActorStats& taken = actorStats(blow.fight, event.target, blow.targetKey, blow.targetKeyHash);
  addFinite(taken.damageTaken, amount);
  addFinite(taken.absorbedTaken, event.value.absorbed.value_or(0));
  recordHit(taken.takenAbilities, blow.ability, amount, event.value.crit, blow.miss);
  if (isOwner(event.hasTarget, event.target)) addFinite(blow.second.taken, amount);
  addFinite(actorPoint(taken, blow.secondIndex).taken, amount);
  countMitigation(taken.mitigation, event.value.mitigation);
  if (blow.miss) return;
  LastBlow& last =
      lastHitOn_.findOrCreate(blow.targetKey, blow.targetKeyHash, [] { return LastBlow(); });
  last.ability.assign(blow.ability);
  last.bySource = event.hasSource;
  if (event.hasSource) last.source.assign(event.source.name);
}

void CombatLogSession::heal(Blow& blow) {
  const LineEvent& event = blow.event;
  const double healed = event.value.effective.value_or(event.value.amount);
  ActorStats& healer = sourceStats(blow);
  addFinite(healer.healing, healed);
  addFinite(healer.rawHealing, event.value.amount);
  recordHit(healer.healAbilities, blow.ability, healed, event.value.crit, false);
  if (isOwner(event.hasSource, event.source)) addFinite(blow.second.healing, healed);
  addFinite(actorPoint(healer, blow.secondIndex).healing, healed);
}

void CombatLogSession::openFight(int64_t t) {
  auto fight = std::make_unique<Fight>();
  fight->id = nextId_++;
  fight->start = fight->end = fight->lastActivity = t;
  fight->owner = owner_.value_or(std::string());
  fight->area = area_;
  current_ = fight.get();
  lastHitOn_.clear();
  maxHpSeen_.clear();
  recentBlows_->clear();
  fights_.push_back(std::move(fight));
  if (events_.onFightStart) {
    spillInput();
    events_.onFightStart(*current_);
  }
}

void CombatLogSession::closeFight(int64_t t) {
  if (!current_) return;
  Fight* fight = current_;
  fight->end = std::max(fight->end, t);
  fight->ended = true;
  current_ = nullptr;
  if (fight->actors.empty()) {
    // The open fight is always the newest one kept.
    fights_.pop_back();
    return;
  }
  // Per-second series grew by doubling; a kept fight gives the spare room back, so the next
  // fight grows into memory already in use instead of touching new pages.
  fight->timeline.shrink_to_fit();
  for (auto& entry : fight->actors) entry.second.timeline.shrinkToFit();
  // A fight without enemies (healing only) is no encounter and gets no pull.
  if (!fight->targets.empty()) fight->pull = ++pullsByEncounter_[encounterKey(*fight)];
  if (events_.onFightEnd) {
    spillInput();
    events_.onFightEnd(*fight);
  }
}

}  // namespace kezo
