// The line parser's one-pass scan (every vector form the machine runs, and the portable one)
// must find exactly what a plain byte-by-byte scan finds: the first five "]", the first eight
// "|" and whether the text holds a line break. So must the word-at-a-time readers of digit runs,
// trim's inline shortcut, the one-read decimal, and the actors read with the marks' "|". And a
// line scanned into an event that remembers the fields of earlier lines (those of earlier inputs
// too) must read exactly as the line scanned alone.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "kezo/text.h"
#include "line_event.h"
#include "line_marks.h"

namespace {

bool same(const kezo::LineMarks& a, const kezo::LineMarks& b) {
  if (a.closeCount != b.closeCount || a.breaks != b.breaks || a.barCount != b.barCount) {
    return false;
  }
  for (std::size_t i = 0; i < a.closeCount; ++i) {
    if (a.closes[i] != b.closes[i]) return false;
  }
  for (std::size_t i = 0; i < a.barCount; ++i) {
    if (a.bars[i] != b.bars[i]) return false;
  }
  return true;
}

// Each digit run read from its first byte forwards and from its last byte backwards, against a
// byte-by-byte count.
void checkDigitRuns(std::string_view text) {
  const std::size_t n = text.size();
  for (std::size_t i = 0; i <= n; ++i) {
    if (i > 0 && kezo::isDigit(text[i - 1])) continue;  // not the start of a run
    std::size_t end = i;
    while (end < n && kezo::isDigit(text[end])) ++end;
    if (kezo::digitRunEnd(text, i) != end) std::abort();
    if (kezo::digitRunStart(text, end) != i) std::abort();
  }
}

// The one-read decimal against decimalLength and decimalValue, from every position, bit for bit.
void checkDecimals(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    for (bool sign : {true, false}) {
      const kezo::Decimal read = kezo::readDecimal(text, pos, sign);
      const std::size_t length = kezo::decimalLength(text, pos, sign);
      if (read.length != length) std::abort();
      if (length == 0) continue;
      const double value = kezo::decimalValue(text.substr(pos, length));
      if (std::memcmp(&read.value, &value, sizeof value) != 0) std::abort();
    }
  }
}

void checkTrim(std::string_view text) {
  const std::string_view expected = kezo::trimEnd(kezo::trimStart(text));
  const std::string_view trimmed = kezo::trim(text);
  // The same view, not just the same text: callers take offsets from it.
  if (trimmed != expected || trimmed.data() != expected.data()) std::abort();
}

bool sameActor(const kezo::ActorView& a, const kezo::ActorView& b) {
  return a.kind == b.kind && a.name == b.name && a.owner == b.owner && a.instance == b.instance &&
         a.hpText == b.hpText && a.maxHpText == b.maxHpText;
}

// The line parser reads the actors' "|" from the line's marks; an actor read that way must be the
// one read from its own text. The text goes in as the source, and as the target after a source
// of many "|", so that the marks run out before the target.
void checkActorFromMarks(std::string_view text) {
  std::string actor(text);
  for (char& c : actor) {
    if (c == ']') c = '.';
  }
  kezo::ActorView alone;
  const bool present = kezo::scanActor(actor, alone);
  const std::string rest = "] [Ability {1}] [Event {2}: Thing {3}] (1)";
  const std::string lines[] = {
      "[00:00:01.000] [" + actor + "] [=" + rest,
      "[00:00:01.000] [@A#1|" + std::string(text.size() % 9, '|') + "(0)|(1/2)] [" + actor + rest};
  for (const std::string& line : lines) {
    kezo::LineEvent event;
    if (!kezo::scanLine(line, event)) std::abort();
    const bool asTarget = &line != &lines[0];
    if (asTarget && kezo::trim(actor) == "=") continue;  // a target that repeats the source
    const kezo::ActorView& read = asTarget ? event.target : event.source;
    if ((asTarget ? event.hasTarget : event.hasSource) != present) std::abort();
    if (present && !sameActor(read, alone)) std::abort();
  }
}

bool sameEvent(const kezo::LineEvent& a, const kezo::LineEvent& b) {
  auto sameHit = [](const kezo::HitView& x, const kezo::HitView& y) {
    return x.amount == y.amount && x.crit == y.crit && x.effective == y.effective &&
           x.absorbed == y.absorbed && x.damageType == y.damageType && x.mitigation == y.mitigation;
  };
  return a.time == b.time && a.hasSource == b.hasSource && a.hasTarget == b.hasTarget &&
         sameActor(a.source, b.source) && sameActor(a.target, b.target) &&
         a.hasAbility == b.hasAbility && a.ability == b.ability && a.abilityId == b.abilityId &&
         a.effectKind == b.effectKind && a.effect == b.effect && a.effectId == b.effectId &&
         a.effectDetail == b.effectDetail && a.raw == b.raw && a.hasValue == b.hasValue &&
         sameHit(a.value, b.value) && a.threat == b.threat;
}

// Each line of the text, then each again (every field then met before), read with the memo of
// all that came earlier in this input against the line read alone. The memo starts empty for
// each input, so a failing input fails again when run alone.
void checkMemo(std::string_view text) {
  kezo::LineEvent warm;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  for (int round = 0; round < 2; ++round) {
    for (std::string& line : lines) {
      kezo::LineEvent alone;
      const bool read = kezo::scanLine(line, alone);
      if (kezo::scanLine(line, warm) != read || (read && !sameEvent(warm, alone))) std::abort();
      // The memo must keep the bytes it read, not views into the line they came from.
      std::string copy = line;
      std::fill(line.begin(), line.end(), '\x01');
      kezo::LineEvent fresh;
      if (kezo::scanLine(copy, warm) != kezo::scanLine(copy, fresh)) std::abort();
      if (read && !sameEvent(warm, fresh)) std::abort();
      line = copy;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const std::vector<kezo::MarkLineForm> forms = kezo::markLineForms();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // Every starting offset within a vector block, so each byte meets every lane.
  for (std::size_t skip = 0; skip < 32 && skip <= text.size(); ++skip) {
    std::string_view part = text.substr(skip);
    kezo::LineMarks simple;
    kezo::markLineSimply(part, simple);
    kezo::LineMarks fast;
    kezo::markLine(part, fast);
    if (!same(fast, simple)) std::abort();
    for (const kezo::MarkLineForm& form : forms) {
      form.mark(part, fast);
      if (!same(fast, simple)) std::abort();
    }
  }
  checkDigitRuns(text);
  checkActorFromMarks(text);
  checkDecimals(text);
  checkMemo(text);
  // Shorter by a byte at each end, so that every byte of the input is some text's edge.
  for (std::size_t cut = 0; cut < 4 && 2 * cut <= text.size(); ++cut) {
    checkTrim(text.substr(cut, text.size() - 2 * cut));
  }
  return 0;
}
