/*
 * Stores recent blows and heals per actor and turns them into recap entries on demand. During a
 * fight the session calls remember for events with a value on friendly targets, then recap when
 * such a target dies; opening a fight clears everything. Text is stored as written, leaving health
 * parsing and lower-casing to recap.
 */
#include "recent_blows.h"

#include "line_event.h"

namespace kezo {

void RecentBlows::remember(std::string_view key, uint64_t keyHash, int64_t t,
                           const LineEvent& event, bool heal, std::string_view ability) {
  Ring& ring = byActor_.findOrCreate(key, keyHash, [] { return Ring{}; });
  // The slot may still hold an overwritten blow, so every field must be assigned below, including
  // absent ones.
  Blow& blow = ring.blows[ring.next];
  ring.next = (ring.next + 1) % RECAP_LIMIT;
  if (ring.count < RECAP_LIMIT) ++ring.count;

  const HitView& value = event.value;
  blow.t = t;
  blow.heal = heal;
  blow.hasSource = event.hasSource;
  blow.source.assign(event.hasSource ? event.source.name : std::string_view());
  blow.ability.assign(ability);
  blow.amount = value.amount;
  blow.effective = heal ? value.effective : std::nullopt;
  blow.crit = value.crit;
  blow.absorbed = value.absorbed;
  blow.mitigation.assign(value.mitigation);
  blow.hpText.assign(event.target.hpText);
}

std::vector<RecapEntry> RecentBlows::recap(std::string_view key, int64_t deathTime) const {
  std::vector<RecapEntry> entries;
  const Ring* found = byActor_.find(key);
  // onDeath pushes this result beside each death record, so an actor with no blows still gets an
  // empty recap.
  if (found == nullptr) return entries;
  const Ring& ring = *found;
  entries.reserve(ring.count);
  // Adding RECAP_LIMIT first keeps the unsigned subtraction from wrapping. After three blows in an
  // unfilled ring, next and count are both 3, giving slot 0; in a full ring this is next, the
  // oldest slot.
  std::size_t first = (ring.next + RECAP_LIMIT - ring.count) % RECAP_LIMIT;
  for (std::size_t i = 0; i < ring.count; ++i) {
    const Blow& blow = ring.blows[(first + i) % RECAP_LIMIT];
    const int64_t before = deathTime - blow.t;
    // Lines slightly out of order may come after the death; they did not lead to it.
    if (before < 0 || before > RECAP_WINDOW_MS) continue;
    RecapEntry entry;
    entry.before = before;
    entry.heal = blow.heal;
    if (blow.hasSource && !blow.source.empty()) entry.source = blow.source;
    entry.ability = blow.ability;
    entry.amount = blow.amount;
    entry.effective = blow.effective;
    entry.crit = blow.crit;
    entry.absorbed = blow.absorbed;
    if (!blow.mitigation.empty()) {
      std::string& lower = entry.mitigation.emplace(blow.mitigation);
      for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
    }
    entry.hp = healthValue(blow.hpText);
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace kezo
