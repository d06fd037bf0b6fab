/*
 * Stores one actor's per-second amounts as a run of points plus the second it starts at, so the
 * empty seconds before it take no room, and gives actor kinds their text names.
 */
#include "kezo/fight.h"

#include <algorithm>
#include <iterator>

namespace kezo {

namespace {

bool isEmpty(const ActorPoint& p) {
  return p.damage == 0 && p.healing == 0 && p.taken == 0;
}

}  // namespace

// Trims at once: points 0, 0, 5, 0 keep just the 5, with first_ moved up by 2.
ActorSeconds::ActorSeconds(std::vector<ActorPoint> points) : points_(std::move(points)) {
  *this = trimmed();
}

// The reference holds until the next growth, which may move the points.
ActorPoint& ActorSeconds::grownTo(std::size_t second) {
  if (points_.empty()) {
    first_ = second;
    points_.resize(1);
  } else if (second < first_) {
    // A line written out of order: the earlier second is kept too.
    points_.insert(points_.begin(), first_ - second, ActorPoint{});
    first_ = second;
  } else if (second - first_ >= points_.size()) {
    points_.resize(second - first_ + 1);
  }
  return points_[second - first_];
}

bool ActorSeconds::anyActivity() const {
  return std::any_of(points_.begin(), points_.end(),
                     [](const ActorPoint& p) { return !isEmpty(p); });
}

ActorSeconds ActorSeconds::trimmed() const {
  auto from = std::find_if_not(points_.begin(), points_.end(), isEmpty);
  // The backward search stops at `from`, so when no point has activity both ends meet and the
  // result stays empty.
  auto to = std::find_if_not(points_.rbegin(), std::make_reverse_iterator(from), isEmpty).base();
  ActorSeconds out;
  if (from == to) return out;
  out.first_ = first_ + static_cast<std::size_t>(from - points_.begin());
  out.points_.assign(from, to);
  return out;
}

const char* actorKindName(ActorKind kind) {
  switch (kind) {
    case ActorKind::Player:
      return "player";
    case ActorKind::Companion:
      return "companion";
    case ActorKind::Npc:
      return "npc";
  }
  return "npc";
}

}  // namespace kezo
