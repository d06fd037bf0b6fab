#pragma once
// Combat log text, fed in pieces of any size, cut into lines and turned into fights.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kezo/fight.h"

namespace kezo {

struct LineEvent;   // the parser's internal view of one line
class RecentBlows;  // what reached each friend lately, for death recaps
struct ActorView;

// Callbacks run synchronously inside the session operation that caused them. They must not call
// the session's mutating operations (feed, flush, finish, closeIfIdle, closeOpenFight); they may
// call stopAfterLine.
struct SessionEvents {
  // The live record: it keeps changing until the fight ends. If the fight ends without actors it
  // is dropped and destroyed without onFightEnd; holders should look it up again with fightById.
  std::function<void(const Fight&)> onFightStart;
  std::function<void(const Fight&)> onFightEnd;  // only for fights that are kept
  std::function<void(const std::string&)> onArea;
};

// The effect ids the session recognises, as digit text.
struct EffectIds {
  std::string_view damage;
  std::string_view heal;
  std::string_view enterCombat;
  std::string_view exitCombat;
  std::string_view death;
};
inline constexpr EffectIds IDS{"836045448945501", "836045448945500", "836045489733632",
                               "836045489733633", "836045448945493"};

// A fight closes when a line arrives more than this long after its last activity.
inline constexpr int64_t IDLE_CLOSE_MS = 20000;

// The kept fights in opening order, read as const Fight&.
class FightList {
 public:
  using Storage = std::vector<std::unique_ptr<Fight>>;

  class iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Fight;
    using difference_type = std::ptrdiff_t;
    using pointer = const Fight*;
    using reference = const Fight&;

    iterator() = default;
    explicit iterator(Storage::const_iterator it) : it_(it) {}
    reference operator*() const { return **it_; }
    pointer operator->() const { return it_->get(); }
    iterator& operator++() {
      ++it_;
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++it_;
      return old;
    }
    bool operator==(const iterator& other) const { return it_ == other.it_; }
    bool operator!=(const iterator& other) const { return it_ != other.it_; }

   private:
    Storage::const_iterator it_;
  };

  explicit FightList(const Storage& storage) : storage_(&storage) {}
  std::size_t size() const { return storage_->size(); }
  bool empty() const { return storage_->empty(); }
  const Fight& operator[](std::size_t index) const { return *(*storage_)[index]; }
  iterator begin() const { return iterator(storage_->begin()); }
  iterator end() const { return iterator(storage_->end()); }

 private:
  const Storage* storage_;
};

class CombatLogSession {
 public:
  explicit CombatLogSession(SessionEvents events = {});
  ~CombatLogSession();
  CombatLogSession(const CombatLogSession&) = delete;
  CombatLogSession& operator=(const CombatLogSession&) = delete;
  CombatLogSession(CombatLogSession&&) noexcept;
  CombatLogSession& operator=(CombatLogSession&&) noexcept;

  // Handles every complete line of the text; a partial last line waits for the next feed.
  void feed(std::string_view text);
  // Handles a partial last line, if any.
  void flush();
  // flush(), then closes the open fight at its last activity.
  void finish();
  // Closes the open fight when `now` (session time) is past its last activity by more than
  // IDLE_CLOSE_MS.
  void closeIfIdle(int64_t now);
  void closeOpenFight();
  // From a callback: the feed, flush or finish under way stops once the line being handled is
  // done, and the lines after it wait for the next feed, flush or finish. A caller whose callback
  // failed can so hand over text in large pieces and still stop where the failure happened.
  void stopAfterLine() { stopRequested_ = true; }

  // Session time of the last parsed line.
  int64_t now() const { return lastTime_; }

  const std::optional<std::string>& owner() const { return owner_; }
  const std::optional<std::string>& area() const { return area_; }
  const std::optional<std::string>& discipline() const { return discipline_; }
  FightList fights() const { return FightList(fights_); }
  const Fight* current() const { return current_; }
  int64_t linesRead() const { return linesRead_; }
  int64_t linesSkipped() const { return linesSkipped_; }

  // Stable look-ups for consumers that hold fights across calls; nullptr when out of range or
  // dropped.
  const Fight* fightAt(std::size_t index) const;
  const Fight* fightById(int64_t id) const;

  // The fight's number among the pulls of its encounter (same name and area) in this session:
  // fixed when it ends; for the open fight, the number it would get if it ended now. 0 for a
  // fight without enemies.
  int64_t pullNumber(const Fight& fight) const;

  // Moves the ended fights out (typically after finish()); an open fight stays in the session.
  std::vector<std::unique_ptr<Fight>> takeFights();

 private:
  void handleLines();
  void spillInput();
  void handleRaw(std::string_view line);
  int64_t absTime(int64_t timeOfDay);
  bool ownerKnown() const;
  bool isOwner(bool present, const ActorView& actor) const;
  // Takes the actor for the owner when none is known yet; then isOwner.
  bool claimOwner(bool present, const ActorView& actor);

  // One line, and one handler per kind of line.
  void handle(const LineEvent& event);
  void onAreaEntered(const LineEvent& event);
  void onDisciplineChanged(const LineEvent& event);
  void onEnterCombat(const LineEvent& event, int64_t t);
  void onExitCombat(const LineEvent& event, int64_t t);
  void onDeath(const LineEvent& event, int64_t t);
  void addThreat(const LineEvent& event);
  struct Blow;
  void onHit(const LineEvent& event, int64_t t, bool damage);
  ActorStats& sourceStats(Blow& blow);
  void dealDamage(Blow& blow);
  void takeDamage(Blow& blow);
  void heal(Blow& blow);
  void openFight(int64_t t);
  void closeFight(int64_t t);

  SessionEvents events_;
  std::optional<std::string> owner_;
  std::optional<std::string> area_;
  std::optional<std::string> discipline_;
  std::vector<std::unique_ptr<Fight>> fights_;
  Fight* current_ = nullptr;
  int64_t linesRead_ = 0;
  int64_t linesSkipped_ = 0;
  std::string buffer_;
  std::size_t bufferStart_ = 0;  // text before this offset has been handled
  std::size_t scanned_ = 0;      // no line feed in buffer_ before this offset
  // While feed reads lines straight from its argument: the text and the offset of its next line.
  std::string_view input_;
  std::size_t inputPos_ = 0;
  bool readingInput_ = false;
  bool stopRequested_ = false;  // by a callback, until the next feed, flush or finish
  int64_t dayOffset_ = 0;
  int64_t lastRawTime_ = -1;
  int64_t lastTime_ = 0;
  int64_t nextId_ = 1;
  // The last landed blow on each actor, kept as its parts: the text is built only for a death.
  struct LastBlow {
    std::string ability;
    std::string source;
    bool bySource = false;
  };
  OrderedMap<LastBlow> lastHitOn_;
  // The maximum-health text last applied to each target of the open fight, by the target's entry
  // number: a blow that writes the same text again cannot raise the maximum, so its text is not
  // read as a number again.
  std::vector<std::string> maxHpSeen_;
  // Reused to build composite actor keys without allocating: one for the source, one for the
  // target, since a blow looks both up.
  std::string keyScratch_;
  std::string targetKeyScratch_;
  std::unique_ptr<RecentBlows> recentBlows_;
  // The line being handled, kept from line to line: a fresh one would be cleared whole each time.
  std::unique_ptr<LineEvent> line_;
  // Kept fights that have ended, by encounter.
  std::unordered_map<std::string, int64_t> pullsByEncounter_;
};

}  // namespace kezo
