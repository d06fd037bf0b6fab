#include "kezo/session.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "kezo/text.h"
#include "line_event.h"

namespace kezo {

namespace {

constexpr int64_t ONE_DAY_MS = 86400000;
constexpr int64_t HALF_DAY_MS = 43200000;

bool isFriendly(bool present, const ActorView& actor) {
  return present && (actor.kind == ActorKind::Player || actor.kind == ActorKind::Companion);
}

bool effectIs(const LineEvent& event, std::string_view name, std::string_view id) {
  return event.effectId == id || event.effect == name;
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
  stats.total += amount;
  if (amount > stats.max) stats.max = amount;
}

ActorStats& actorStats(Fight& fight, const ActorView& ref, std::string& scratch) {
  std::string_view key = ref.key(scratch);
  return fight.actors.findOrCreate(key, [&] {
    ActorStats created;
    created.key = std::string(key);
    created.name = std::string(ref.name);
    created.kind = ref.kind;
    if (ref.kind == ActorKind::Companion) created.owner = std::string(ref.owner);
    return created;
  });
}

TimelinePoint& point(Fight& fight, int64_t second) {
  auto index = static_cast<std::size_t>(second);
  if (fight.timeline.size() <= index) fight.timeline.resize(index + 1);
  return fight.timeline[index];
}

}  // namespace

CombatLogSession::CombatLogSession(SessionEvents events) : events_(std::move(events)) {}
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
  dayOffset_ = other.dayOffset_;
  lastRawTime_ = other.lastRawTime_;
  lastTime_ = other.lastTime_;
  nextId_ = other.nextId_;
  lastHitOn_ = std::move(other.lastHitOn_);
  other.buffer_.clear();
  other.fights_.clear();
  return *this;
}

void CombatLogSession::feed(std::string_view text) {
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
    const void* hit = inputPos_ < input_.size()
                          ? std::memchr(input_.data() + inputPos_, '\n', input_.size() - inputPos_)
                          : nullptr;
    if (!hit) {
      buffer_.assign(input_.substr(inputPos_));
      scanned_ = buffer_.size();
      readingInput_ = false;
      input_ = {};
      return;
    }
    auto lineFeed = static_cast<std::size_t>(static_cast<const char*>(hit) - input_.data());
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
  for (;;) {
    std::size_t from = std::max(bufferStart_, scanned_);
    const void* hit = from < buffer_.size()
                          ? std::memchr(buffer_.data() + from, '\n', buffer_.size() - from)
                          : nullptr;
    if (!hit) {
      scanned_ = buffer_.size();
      return;
    }
    auto lineFeed = static_cast<std::size_t>(static_cast<const char*>(hit) - buffer_.data());
    std::string_view line(buffer_.data() + bufferStart_, lineFeed - bufferStart_);
    // The line leaves the buffer before it is handled: a callback that fails leaves the session
    // ready to go on with the next line.
    bufferStart_ = lineFeed + 1;
    scanned_ = bufferStart_;
    handleRaw(line);
  }
}

void CombatLogSession::flush() {
  handleLines();
  std::string rest = buffer_.substr(bufferStart_);
  buffer_.clear();
  bufferStart_ = 0;
  scanned_ = 0;
  if (!isBlank(rest)) handleRaw(rest);
}

void CombatLogSession::finish() {
  flush();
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
  LineEvent event;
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

void CombatLogSession::handle(const LineEvent& event) {
  const int64_t t = absTime(event.time);
  lastTime_ = t;
  if (current_ && t - current_->lastActivity > IDLE_CLOSE_MS) closeFight(current_->lastActivity);

  const ActorView& source = event.source;
  const ActorView& target = event.target;
  const bool hasSource = event.hasSource;
  const bool hasTarget = event.hasTarget;
  auto ownerUnset = [&] { return !owner_ || owner_->empty(); };
  auto isOwnerPlayer = [&](bool present, const ActorView& actor) {
    return present && actor.kind == ActorKind::Player && (ownerUnset() || actor.name == *owner_);
  };

  const bool areaEntered = event.effectKind == "AreaEntered";
  const bool disciplineChanged = event.effectKind == "DisciplineChanged";
  if (ownerUnset() && hasSource && source.kind == ActorKind::Player &&
      (areaEntered || disciplineChanged)) {
    owner_ = std::string(source.name);
  }

  if (areaEntered) {
    area_ = joinPresent(event.effect, cleanDetail(event.effectDetail), " ");
    if (current_) closeFight(current_->lastActivity);
    if (events_.onArea) {
      spillInput();
      events_.onArea(*area_);
    }
    return;
  }

  if (disciplineChanged) {
    bool sameAsOwner = hasSource ? (owner_ && source.name == *owner_) : !owner_;
    if (sameAsOwner) {
      std::optional<std::string> detail = cleanDetail(event.effectDetail);
      if (detail && !detail->empty() && (*detail)[0] == '/') detail->erase(0, 1);
      discipline_ = joinPresent(event.effect, detail, " / ");
    }
    return;
  }

  if (effectIs(event, "EnterCombat", IDS.enterCombat) && isOwnerPlayer(hasSource, source)) {
    if (ownerUnset()) owner_ = std::string(source.name);
    if (current_) closeFight(current_->lastActivity);
    openFight(t);
    return;
  }

  if (effectIs(event, "ExitCombat", IDS.exitCombat) && isOwnerPlayer(hasSource, source)) {
    if (current_) closeFight(t);
    return;
  }

  const bool applyEffect = event.effectKind == "ApplyEffect";
  const bool isDamage = applyEffect && effectIs(event, "Damage", IDS.damage);
  const bool isHeal = applyEffect && effectIs(event, "Heal", IDS.heal);
  const bool isDeath = effectIs(event, "Death", IDS.death);

  if (!current_ && (isDamage || isHeal)) {
    bool bySource = isOwnerPlayer(hasSource, source);
    if (bySource || isOwnerPlayer(hasTarget, target)) {
      if (ownerUnset()) owner_ = std::string(bySource ? source.name : target.name);
      openFight(t);
    }
  }

  if (!current_) return;
  Fight& fight = *current_;

  if (isDeath && isFriendly(hasTarget, target)) {
    ActorStats& dead = actorStats(fight, target, keyScratch_);
    ++dead.deaths;
    DeathRecord record;
    record.at = t - fight.start;
    record.name = std::string(target.name);
    auto hit = lastHitOn_.find(dead.key);
    if (hit != lastHitOn_.end()) record.killedBy = hit->second;
    fight.deaths.push_back(std::move(record));
    return;
  }

  const bool sourceFriendly = isFriendly(hasSource, source);
  const bool hasThreat = event.threat && *event.threat != 0;
  if (!isDamage && !isHeal) {
    if (hasThreat && sourceFriendly) actorStats(fight, source, keyScratch_).threat += *event.threat;
    return;
  }

  if (!event.hasValue) return;
  const HitView& value = event.value;

  // A line written slightly out of order must not pull the fight's end back.
  fight.lastActivity = std::max(fight.lastActivity, t);
  fight.end = std::max(fight.end, t);

  const int64_t sinceStart = t - fight.start;
  TimelinePoint& second = point(fight, sinceStart > 0 ? sinceStart / 1000 : 0);

  std::string_view abilityName = "Unknown";
  if (event.hasAbility && !event.ability.empty())
    abilityName = event.ability;
  else if (!event.effect.empty())
    abilityName = event.effect;

  const bool isMiss = value.amount == 0 && !value.mitigation.empty();
  const double amount = value.amount;
  const bool ownerIsSource =
      hasSource && source.kind == ActorKind::Player && owner_ && source.name == *owner_;
  const bool targetFriendly = isFriendly(hasTarget, target);

  ActorStats* sourceStats = nullptr;
  if (sourceFriendly && hasThreat) {
    sourceStats = &actorStats(fight, source, keyScratch_);
    sourceStats->threat += *event.threat;
  }

  if (isDamage) {
    if (sourceFriendly && !targetFriendly) {
      if (!sourceStats) sourceStats = &actorStats(fight, source, keyScratch_);
      sourceStats->damage += amount;
      recordHit(sourceStats->damageAbilities, abilityName, amount, value.crit, isMiss);
      second.groupDamage += amount;
      if (ownerIsSource) second.damage += amount;
      if (hasTarget) {
        TargetStats& stats = fight.targets.findOrCreate(target.name, [&] {
          TargetStats created;
          created.name = std::string(target.name);
          return created;
        });
        stats.damage += amount;
        std::optional<double> maxHp = target.maxHp();
        if (maxHp && *maxHp != 0 && (!stats.maxHp || *stats.maxHp < *maxHp)) stats.maxHp = maxHp;
      }
    }
    if (targetFriendly && !sourceFriendly) {
      ActorStats& taken = actorStats(fight, target, keyScratch_);
      taken.damageTaken += amount;
      taken.absorbedTaken += value.absorbed.value_or(0);
      recordHit(taken.takenAbilities, abilityName, amount, value.crit, isMiss);
      if (target.kind == ActorKind::Player && owner_ && target.name == *owner_) {
        second.taken += amount;
      }
      if (!isMiss) {
        auto it = lastHitOn_.find(taken.key);
        if (it == lastHitOn_.end()) it = lastHitOn_.emplace(taken.key, std::string()).first;
        std::string& text = it->second;
        text.assign(abilityName);
        if (hasSource) {
          text += " (";
          text += source.name;
          text += ')';
        }
      }
    }
  } else if (isHeal && sourceFriendly) {
    const double healed = value.effective.value_or(amount);
    if (!sourceStats) sourceStats = &actorStats(fight, source, keyScratch_);
    sourceStats->healing += healed;
    sourceStats->rawHealing += amount;
    recordHit(sourceStats->healAbilities, abilityName, healed, value.crit, false);
    if (ownerIsSource) second.healing += healed;
  }
}

void CombatLogSession::openFight(int64_t t) {
  auto fight = std::make_unique<Fight>();
  fight->id = nextId_++;
  fight->start = fight->end = fight->lastActivity = t;
  fight->owner = owner_.value_or(std::string());
  fight->area = area_;
  current_ = fight.get();
  lastHitOn_.clear();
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
  if (events_.onFightEnd) {
    spillInput();
    events_.onFightEnd(*fight);
  }
}

}  // namespace kezo
