// A log fed in pieces must give exactly what the whole text gives, also when the callbacks stop
// each operation after the line they fire on and the caller carries on with the next one. The
// input's first byte says how many cut points follow (two bytes each, low four bits) and whether
// the callbacks stop (bit 4); the rest is the log text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "kezo/session.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void append(std::string& out, double v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

std::string digest(const kezo::CombatLogSession& s) {
  std::string out = std::to_string(s.linesRead()) + "/" + std::to_string(s.linesSkipped()) + "/" +
                    s.owner().value_or("-") + "/" + s.area().value_or("-") + "/" +
                    s.discipline().value_or("-") + "\n";
  for (const kezo::Fight& f : s.fights()) {
    out += std::to_string(f.id) + " " + std::to_string(f.start) + " " + std::to_string(f.end) +
           " " + std::to_string(f.lastActivity) + " " + std::to_string(f.timeline.size()) + " " +
           std::to_string(f.deaths.size()) + "\n";
    for (const auto& [key, a] : f.actors) {
      out += key;
      for (double v : {a.damage, a.healing, a.rawHealing, a.damageTaken, a.absorbedTaken, a.threat})
        append(out, v);
      out += std::to_string(a.deaths) + std::to_string(a.damageAbilities.size()) +
             std::to_string(a.healAbilities.size()) + std::to_string(a.takenAbilities.size());
    }
    for (const auto& [name, t] : f.targets) {
      out += name;
      append(out, t.damage);
    }
    for (const kezo::TimelinePoint& p : f.timeline) {
      for (double v : {p.damage, p.healing, p.taken, p.groupDamage}) append(out, v);
    }
    for (const kezo::DeathRecord& d : f.deaths) out += d.name + d.killedBy.value_or("-");
  }
  return out;
}

void checkInvariants(const kezo::CombatLogSession& s, std::size_t lines) {
  check(s.current() == nullptr);
  check(static_cast<std::size_t>(s.linesRead() + s.linesSkipped()) <= lines);
  int64_t lastId = 0;
  for (std::size_t i = 0; i < s.fights().size(); ++i) {
    const kezo::Fight& f = s.fights()[i];
    check(f.id > lastId);
    lastId = f.id;
    check(s.fightById(f.id) == &f && s.fightAt(i) == &f);
    check(f.ended && !f.actors.empty());
    check(f.start <= f.lastActivity && f.lastActivity <= f.end);
    check(f.timeline.size() <= static_cast<std::size_t>((f.lastActivity - f.start) / 1000 + 1));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t cuts = std::min<std::size_t>(data[0] % 16, (size - 1) / 2);
  const bool stopInCallbacks = (data[0] & 16) != 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1 + 2 * cuts, size - 1 - 2 * cuts);
  std::vector<std::size_t> points;
  for (std::size_t i = 0; i < cuts; ++i) {
    std::size_t v = static_cast<std::size_t>(data[1 + 2 * i]) << 8 | data[2 + 2 * i];
    points.push_back(text.empty() ? 0 : v % (text.size() + 1));
  }
  std::sort(points.begin(), points.end());

  kezo::CombatLogSession whole;
  whole.feed(text);
  whole.finish();

  // The piecewise session has callbacks, which makes it move unread text into its buffer before
  // each one; the whole-text session reads straight from its argument.
  std::vector<int64_t> endedIds;
  kezo::CombatLogSession* self = nullptr;
  bool stopped = false;
  auto maybeStop = [&] {
    if (!stopInCallbacks) return;
    stopped = true;
    self->stopAfterLine();
  };
  kezo::SessionEvents callbacks;
  callbacks.onFightStart = [&](const kezo::Fight& f) {
    check(!f.ended);
    maybeStop();
  };
  callbacks.onFightEnd = [&](const kezo::Fight& f) {
    check(f.ended && !f.actors.empty());
    endedIds.push_back(f.id);
    maybeStop();
  };
  callbacks.onArea = [&](const std::string&) { maybeStop(); };
  kezo::CombatLogSession pieces(std::move(callbacks));
  self = &pieces;
  // A stopped operation leaves its remaining lines waiting; repeating it with no new text goes on.
  auto untilDone = [&](auto&& first, auto&& again) {
    stopped = false;
    first();
    for (std::size_t guard = 0; stopped; ++guard) {
      check(guard <= text.size() + 1);
      stopped = false;
      again();
    }
  };
  auto feed = [&](std::string_view piece) {
    untilDone([&] { pieces.feed(piece); }, [&] { pieces.feed({}); });
  };
  std::size_t from = 0;
  for (std::size_t p : points) {
    feed(text.substr(from, p - from));
    from = p;
  }
  feed(text.substr(from));
  untilDone([&] { pieces.finish(); }, [&] { pieces.finish(); });

  std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  checkInvariants(whole, lines);
  check(digest(whole) == digest(pieces));
  // Every kept fight was reported ended, in order, and no dropped one was.
  check(endedIds.size() == pieces.fights().size());
  for (std::size_t i = 0; i < endedIds.size(); ++i) check(pieces.fights()[i].id == endedIds[i]);
  return 0;
}
