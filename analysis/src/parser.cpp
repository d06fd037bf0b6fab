#include "kezo/parser.h"

#include <cstring>

#include "kezo/text.h"
#include "line_event.h"
#include "line_marks.h"

namespace kezo {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool hasAt(std::string_view text, std::size_t pos, std::string_view literal) {
  return pos <= text.size() && text.size() - pos >= literal.size() &&
         std::memcmp(text.data() + pos, literal.data(), literal.size()) == 0;
}

std::size_t digitsEnd(std::string_view text, std::size_t pos) {
  return digitRunEnd(text, pos);
}

std::size_t find(std::string_view text, char c, std::size_t from) {
  return findByte(text, c, from);
}

// find for a byte that nearly always stands first or second in the text (after at most a space):
// those two are looked at before a search is started.
std::size_t findNear(std::string_view text, char c) {
  if (!text.empty() && text[0] == c) return 0;
  if (text.size() > 1 && text[1] == c) return 1;
  return find(text, c, 2);
}

std::size_t healthRunEnd(std::string_view text, std::size_t pos) {
  for (;;) {
    pos = digitRunEnd(text, pos);
    if (pos >= text.size() || text[pos] != '.') return pos;
    ++pos;
  }
}

// The first "(" cur "/" max ")" in the health piece, white space allowed around each part.
void readHealth(std::string_view piece, ActorView& out) {
  for (std::size_t q = findNear(piece, '('); q != npos; q = find(piece, '(', q + 1)) {
    std::size_t start1 = skipWhiteSpace(piece, q + 1);
    std::size_t i = start1;
    if (i < piece.size() && piece[i] == '-') ++i;
    std::size_t end1 = healthRunEnd(piece, i);
    if (end1 == i) continue;
    std::size_t k = skipWhiteSpace(piece, end1);
    if (k >= piece.size() || piece[k] != '/') continue;
    std::size_t start2 = skipWhiteSpace(piece, k + 1);
    std::size_t end2 = healthRunEnd(piece, start2);
    if (end2 == start2) continue;
    std::size_t m = skipWhiteSpace(piece, end2);
    if (m >= piece.size() || piece[m] != ')') continue;
    if (exceedsDouble(piece.substr(start1, end1 - start1)) ||
        exceedsDouble(piece.substr(start2, end2 - start2))) {
      continue;
    }
    out.hpText = piece.substr(start1, end1 - start1);
    out.maxHpText = piece.substr(start2, end2 - start2);
    return;
  }
}

std::optional<double> findThreat(std::string_view text) {
  for (std::size_t q = findNear(text, '<'); q != npos; q = find(text, '<', q + 1)) {
    std::size_t i = skipWhiteSpace(text, q + 1);
    const Decimal threat = readDecimal(text, i);
    if (threat.length == 0) continue;
    std::size_t k = skipWhiteSpace(text, i + threat.length);
    if (k < text.size() && text[k] == '>') return threat.value;
  }
  return std::nullopt;
}

void readEffect(std::string_view group, LineEvent& out, bool breaks) {
  std::size_t colon = find(group, ':', 0);
  if (colon == npos) {
    out.effectKind = scanNameId(group, breaks).name;
    out.effect = {};
    return;
  }
  out.effectKind = scanNameId(group.substr(0, colon), breaks).name;
  std::string_view rest = trim(group.substr(colon + 1));
  // The id must be followed only by "any characters", so it lies after the last line break.
  std::size_t from = breaks ? afterLastLineBreak(rest) : 0;
  for (std::size_t q = find(rest, '{', from); q != npos; q = find(rest, '{', q + 1)) {
    std::size_t j = digitsEnd(rest, q + 1);
    if (j > q + 1 && j < rest.size() && rest[j] == '}') {
      out.effect = trim(rest.substr(0, q));
      out.effectId = rest.substr(q + 1, j - q - 1);
      out.effectDetail = trim(rest.substr(j + 1));
      return;
    }
  }
  out.effect = rest;
}

void scanEffect(std::string_view group, LineEvent& out, bool breaks, FieldMemo* memo) {
  FieldParts parts;
  if (memo != nullptr && memo->effects.recall(group, parts)) {
    out.effectKind = parts.part[0];
    out.effect = parts.part[1];
    out.effectId = parts.part[2];
    out.effectDetail = parts.part[3];
    return;
  }
  readEffect(group, out, breaks);
  if (memo != nullptr) {
    memo->effects.remember(group, {{out.effectKind, out.effect, out.effectId, out.effectDetail}});
  }
}

// Whether any byte of the word is "(" or ")": they are 0x28 and 0x29, so with every low bit set
// both read 0x29, and a byte of the word xor 0x29.. is zero exactly there.
bool holdsParenthesis(uint64_t word) {
  constexpr uint64_t ONES = 0x0101010101010101ULL;
  const uint64_t v = (word | ONES) ^ (ONES * 0x29);
  return ((v - ONES) & ~v & (ONES * 0x80)) != 0;
}

// The ")" that closes the "(" at open (parentheses nest), or npos. Runs of eight bytes without
// either are passed over whole.
std::size_t closingParenthesis(std::string_view text, std::size_t open) {
  const char* s = text.data();
  const std::size_t n = text.size();
  int depth = 0;
  auto step = [&](std::size_t i) {
    if (s[i] == '(') ++depth;
    return s[i] == ')' && --depth == 0;
  };
  std::size_t i = open;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, s + i, sizeof word);
    if (!holdsParenthesis(word)) continue;
    for (std::size_t k = i; k < i + 8; ++k) {
      if (step(k)) return k;
    }
  }
  for (; i < n; ++i) {
    if (step(i)) return i;
  }
  return npos;
}

void scanTail(std::string_view tail, LineEvent& out) {
  std::string_view threatText = tail;
  std::size_t open = findNear(tail, '(');
  if (open != npos) {
    if (std::size_t close = closingParenthesis(tail, open); close != npos) {
      out.hasValue = scanValue(tail.substr(open + 1, close - open - 1), out.value);
      threatText = tail.substr(close + 1);
    }
  }
  out.threat = findThreat(threatText);
}

// "hh:mm:ss.fff", the form every line of a game log has: read straight, no trim and no scan.
std::optional<int64_t> exactTimestamp(std::string_view t) {
  if (t.size() != 12 || t[2] != ':' || t[5] != ':' || t[8] != '.') return std::nullopt;
  auto digit = [&](std::size_t i) {
    return static_cast<unsigned>(static_cast<unsigned char>(t[i])) - '0';
  };
  const unsigned h1 = digit(0), h2 = digit(1), m1 = digit(3), m2 = digit(4), s1 = digit(6),
                 s2 = digit(7), f1 = digit(9), f2 = digit(10), f3 = digit(11);
  if ((h1 > 9) | (h2 > 9) | (m1 > 9) | (m2 > 9) | (s1 > 9) | (s2 > 9) | (f1 > 9) | (f2 > 9) |
      (f3 > 9)) {
    return std::nullopt;
  }
  const int64_t seconds = (int64_t{h1} * 10 + h2) * 3600 + (m1 * 10 + m2) * 60 + s1 * 10 + s2;
  return seconds * 1000 + f1 * 100 + f2 * 10 + f3;
}

std::optional<int64_t> scanTimestamp(std::string_view text) {
  if (std::optional<int64_t> exact = exactTimestamp(text)) return exact;
  std::string_view t = trim(text);
  std::size_t n = t.size();
  std::size_t h = digitsEnd(t, 0);
  if (h < 1 || h > 2) return std::nullopt;
  // After the hours: ":" mm ":" ss "." and one to three digits, nothing else.
  if (n < h + 8 || t[h] != ':' || t[h + 3] != ':' || t[h + 6] != '.') return std::nullopt;
  if (!isDigit(t[h + 1]) || !isDigit(t[h + 2]) || !isDigit(t[h + 4]) || !isDigit(t[h + 5])) {
    return std::nullopt;
  }
  std::size_t f = digitsEnd(t, h + 7);
  if (f != n || f - (h + 7) > 3 || f == h + 7) return std::nullopt;
  auto num = [&](std::size_t from, std::size_t to) {
    int64_t v = 0;
    for (std::size_t i = from; i < to; ++i) v = v * 10 + (t[i] - '0');
    return v;
  };
  int64_t ms = num(h + 7, f);
  for (std::size_t pad = f - (h + 7); pad < 3; ++pad) ms *= 10;
  return ((num(0, h) * 60 + num(h + 1, h + 3)) * 60 + num(h + 4, h + 6)) * 1000 + ms;
}

ActorRef toActorRef(const ActorView& view) {
  ActorRef ref;
  view.writeKey(ref.key);
  ref.name = std::string(view.name);
  ref.kind = view.kind;
  if (view.kind == ActorKind::Companion) ref.owner = std::string(view.owner);
  ref.hp = view.hp();
  ref.maxHp = view.maxHp();
  return ref;
}

HitValue toHitValue(const HitView& view) {
  HitValue value;
  value.amount = view.amount;
  value.crit = view.crit;
  value.effective = view.effective;
  value.absorbed = view.absorbed;
  if (!view.damageType.empty()) value.damageType = toLowerAscii(view.damageType);
  if (!view.mitigation.empty()) value.mitigation = toLowerAscii(view.mitigation);
  return value;
}

std::optional<std::string> optionalText(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

}  // namespace

std::optional<double> healthValue(std::string_view run) {
  // Nearly always one decimal, read whole at once.
  if (const Decimal whole = readDecimal(run, 0); whole.length != 0 && whole.length == run.size()) {
    return whole.value;
  }
  std::size_t points = 0;
  bool digit = false;
  for (std::size_t i = (!run.empty() && run[0] == '-') ? 1 : 0; i < run.size(); ++i) {
    if (run[i] == '.')
      ++points;
    else
      digit = true;
  }
  if (points > 1 || !digit) return std::nullopt;
  return decimalValue(run);
}

void ActorView::writeKey(std::string& out) const {
  switch (kind) {
    case ActorKind::Player:
      out.assign(name);
      return;
    case ActorKind::Companion:
      out.assign(owner);
      out += '/';
      out += name;
      return;
    case ActorKind::Npc:
      out.assign(name);
      if (!instance.empty()) {
        out += ':';
        out += instance;
      }
      return;
  }
}

std::string_view ActorView::key(std::string& scratch) const {
  if (keyIsName()) return name;
  writeKey(scratch);
  return scratch;
}

NameIdView scanNameId(std::string_view text, bool mayHoldBreaks) {
  std::string_view t = trim(text);
  NameIdView out;
  out.name = t;
  std::size_t n = t.size();
  if (n == 0) return out;
  // The id group ends the text, or stands just before a final ":" and digits.
  std::size_t close;
  std::string_view instance;
  if (t[n - 1] == '}') {
    close = n - 1;
  } else {
    std::size_t i = digitRunStart(t, n);
    if (i == n || i < 2 || t[i - 1] != ':' || t[i - 2] != '}') return out;
    close = i - 2;
    instance = t.substr(i);
  }
  std::size_t j = digitRunStart(t, close);
  if (j == close || j == 0 || t[j - 1] != '{') return out;
  std::string_view before = t.substr(0, j - 1);
  if (mayHoldBreaks && afterLastLineBreak(before) != 0) return out;
  out.name = trim(before);
  out.id = t.substr(j, close - j);
  out.instance = instance;
  return out;
}

namespace {

// The first three "|" of an actor's text, as offsets into it; npos from where there are no more.
struct ActorBars {
  std::size_t at[3] = {npos, npos, npos};
};

ActorBars searchBars(std::string_view t, std::size_t k, std::size_t from, ActorBars bars) {
  for (; k < 3; ++k) {
    bars.at[k] = find(t, '|', from);
    if (bars.at[k] == npos) break;
    from = bars.at[k] + 1;
  }
  return bars;
}

// The bars of an actor's trimmed text t within the line, read from the line's marks; searched for
// only past the last mark when the marks ran out before t did.
ActorBars barsFromMarks(const LineMarks& marks, std::string_view line, std::string_view t) {
  const auto begin = static_cast<std::size_t>(t.data() - line.data());
  const std::size_t end = begin + t.size();
  ActorBars bars;
  std::size_t k = 0;
  for (std::size_t i = 0; i < marks.barCount && k < 3; ++i) {
    if (marks.bars[i] < begin) continue;
    if (marks.bars[i] >= end) return bars;
    bars.at[k++] = marks.bars[i] - begin;
  }
  if (k == 3 || marks.barCount < LineMarks::BARS) return bars;
  const std::size_t last = marks.bars[LineMarks::BARS - 1];
  return searchBars(t, k, last < begin ? 0 : last + 1 - begin, bars);
}

// An actor's kind and names from the text before its first "|"; false when that is blank.
bool readActorName(std::string_view text, ActorView& out, bool mayHoldBreaks) {
  std::string_view namePart = trim(text);
  if (namePart.empty()) return false;
  if (namePart[0] == '@') {
    std::string_view rest = namePart.substr(1);
    std::size_t slash = find(rest, '/', 0);
    if (slash != npos) {
      std::string_view ownerPart = rest.substr(0, slash);
      out.kind = ActorKind::Companion;
      out.owner = trim(ownerPart.substr(0, find(ownerPart, '#', 0)));
      out.name = scanNameId(rest.substr(slash + 1), mayHoldBreaks).name;
    } else {
      out.kind = ActorKind::Player;
      out.name = trim(rest.substr(0, find(rest, '#', 0)));
    }
  } else {
    NameIdView nid = scanNameId(namePart, mayHoldBreaks);
    out.kind = ActorKind::Npc;
    out.name = nid.name;
    out.instance = nid.instance;
  }
  return true;
}

// The tag of an actor's remembered name: its kind, and whether it was there at all.
constexpr uint8_t ACTOR_ABSENT = 0xff;

bool actorName(std::string_view text, ActorView& out, bool mayHoldBreaks, FieldMemo* memo) {
  FieldParts parts;
  if (memo != nullptr && memo->actors.recall(text, parts)) {
    if (parts.tag == ACTOR_ABSENT) return false;
    out.kind = static_cast<ActorKind>(parts.tag);
    out.name = parts.part[0];
    out.owner = parts.part[1];
    out.instance = parts.part[2];
    return true;
  }
  const bool present = readActorName(text, out, mayHoldBreaks);
  if (memo != nullptr) {
    parts = present
                ? FieldParts{{out.name, out.owner, out.instance}, static_cast<uint8_t>(out.kind)}
                : FieldParts{{}, ACTOR_ABSENT};
    memo->actors.remember(text, parts);
  }
  return present;
}

// An actor from its trimmed, non-empty text and the bars in it.
bool scanActorParts(std::string_view t, const ActorBars& bars, ActorView& out, bool mayHoldBreaks,
                    FieldMemo* memo) {
  const std::size_t bar1 = bars.at[0];
  if (!actorName(t.substr(0, bar1), out, mayHoldBreaks, memo)) return false;
  if (bar1 != npos) {
    const std::size_t bar2 = bars.at[1];
    if (bar2 != npos) {
      const std::size_t bar3 = bars.at[2];
      std::string_view health = t.substr(bar2 + 1, bar3 == npos ? npos : bar3 - bar2 - 1);
      if (!health.empty()) readHealth(health, out);
    }
  }
  return true;
}

}  // namespace

bool scanActor(std::string_view text, ActorView& out, bool mayHoldBreaks) {
  out = ActorView{};
  std::string_view t = trim(text);
  if (t.empty()) return false;
  return scanActorParts(t, searchBars(t, 0, 0, {}), out, mayHoldBreaks, nullptr);
}

bool scanValue(std::string_view text, HitView& out) {
  out = HitView{};
  std::string_view t = trim(text);
  const Decimal amount = readDecimal(t, 0);
  if (amount.length == 0) return false;
  out.amount = amount.value;
  std::size_t pos = amount.length;
  if (pos < t.size() && t[pos] == '*') {
    out.crit = true;
    ++pos;
  }
  std::string_view rest = t.substr(pos);

  std::size_t p = skipWhiteSpace(rest, 0);
  if (p < rest.size() && rest[p] == '~') {
    if (const Decimal effective = readDecimal(rest, p + 1); effective.length != 0) {
      out.effective = effective.value;
      rest = rest.substr(p + 1 + effective.length);
    }
  }

  // The absorbed part goes first, so nothing inside or after it reads as type or mitigation.
  for (std::size_t q = find(rest, '(', 0); q != npos; q = find(rest, '(', q + 1)) {
    const Decimal absorbed = readDecimal(rest, q + 1, false);
    if (absorbed.length == 0) continue;
    std::size_t r = q + 1 + absorbed.length;
    std::size_t w = skipWhiteSpace(rest, r);
    if (w == r || !hasAt(rest, w, "absorbed")) continue;
    if (w + 8 < rest.size() && isWordChar(rest[w + 8])) continue;
    out.absorbed = absorbed.value;
    rest = rest.substr(0, q);
    break;
  }

  p = skipWhiteSpace(rest, 0);
  std::size_t l = p;
  while (l < rest.size() && isLetter(rest[l])) ++l;
  if (l > p) {
    std::size_t w = skipWhiteSpace(rest, l);
    if (w < rest.size() && rest[w] == '{') {
      std::size_t j = digitsEnd(rest, w + 1);
      if (j > w + 1 && j < rest.size() && rest[j] == '}') {
        out.damageType = rest.substr(p, l - p);
        rest = rest.substr(j + 1);
      }
    }
  }

  for (std::size_t q = find(rest, '-', 0); q != npos; q = find(rest, '-', q + 1)) {
    std::size_t w = skipWhiteSpace(rest, q + 1);
    std::size_t e = w;
    while (e < rest.size() && isLetter(rest[e])) ++e;
    if (e > w) {
      out.mitigation = rest.substr(w, e - w);
      break;
    }
  }
  return true;
}

namespace {

// Every field of the event cleared one by one, the actors only where no scan of them follows:
// assigning a whole LineEvent{} took a string-instruction fill of some 500 bytes on each line.
void clearEvent(LineEvent& out) {
  out.time = 0;
  out.hasSource = out.hasTarget = out.hasAbility = out.hasValue = false;
  out.ability = out.abilityId = out.effectKind = out.effect = out.effectId = out.effectDetail =
      out.raw = {};
  out.value = HitView{};
  out.threat.reset();
}

bool rejectLine(LineEvent& out) {
  out.source = ActorView{};
  out.target = ActorView{};
  return false;
}

// The ability's name and id, from its trimmed, non-empty text.
NameIdView abilityParts(std::string_view text, bool breaks, FieldMemo* memo) {
  FieldParts parts;
  if (memo != nullptr && memo->abilities.recall(text, parts)) {
    return {parts.part[0], parts.part[1], {}};
  }
  NameIdView nid = scanNameId(text, breaks);
  if (memo != nullptr) memo->abilities.remember(text, {{nid.name, nid.id}});
  return nid;
}

// A line into `out`; with a memo, fields met before are taken from it and new ones added.
bool scanLineWith(std::string_view line, LineEvent& out, FieldMemo* memo) {
  clearEvent(out);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  out.raw = line;
  if (line.empty() || line[0] != '[') return rejectLine(out);

  // Only spaces and "[" lie between one group's "]" and the next group's text, so the groups end
  // at the first five "]" of the line.
  LineMarks marks;
  markLine(line, marks);
  std::string_view groups[LineMarks::GROUPS];
  std::size_t pos = 0;
  for (std::size_t k = 0; k < LineMarks::GROUPS; ++k) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    if (pos >= line.size() || line[pos] != '[' || k >= marks.closeCount) return rejectLine(out);
    std::size_t close = marks.closes[k];
    groups[k] = line.substr(pos + 1, close - pos - 1);
    pos = close + 1;
  }

  std::optional<int64_t> time = scanTimestamp(groups[0]);
  if (!time) return rejectLine(out);
  out.time = *time;

  // Names may not end in an id when a line break precedes it; such lines are rare, so look once.
  const bool breaks = marks.breaks;
  auto scanActorGroup = [&](std::string_view group, ActorView& actor) {
    actor = ActorView{};
    std::string_view t = trim(group);
    return !t.empty() && scanActorParts(t, barsFromMarks(marks, line, t), actor, breaks, memo);
  };
  out.hasSource = scanActorGroup(groups[1], out.source);
  if (std::string_view target = trim(groups[2]); target.size() == 1 && target[0] == '=') {
    out.hasTarget = out.hasSource;
    out.target = out.source;
  } else {
    out.hasTarget = scanActorGroup(groups[2], out.target);
  }

  if (std::string_view ability = trim(groups[3]); !ability.empty()) {
    NameIdView nid = abilityParts(ability, breaks, memo);
    out.hasAbility = true;
    out.ability = nid.name;
    out.abilityId = nid.id;
  }

  scanEffect(groups[4], out, breaks, memo);
  scanTail(line.substr(pos), out);
  return true;
}

}  // namespace

bool scanLine(std::string_view line, LineEvent& out) {
  if (!out.memo) out.memo = std::make_unique<FieldMemo>();
  return scanLineWith(line, out, out.memo.get());
}

std::optional<LogEvent> parseLine(std::string_view line) {
  // One line alone: nothing to remember it for.
  LineEvent view;
  if (!scanLineWith(line, view, nullptr)) return std::nullopt;
  LogEvent event;
  event.time = view.time;
  if (view.hasSource) event.source = toActorRef(view.source);
  if (view.hasTarget) event.target = toActorRef(view.target);
  if (view.hasAbility) {
    event.ability = std::string(view.ability);
    event.abilityId = optionalText(view.abilityId);
  }
  event.effectKind = std::string(view.effectKind);
  event.effect = std::string(view.effect);
  event.effectId = optionalText(view.effectId);
  event.effectDetail = optionalText(view.effectDetail);
  event.raw = std::string(view.raw);
  if (view.hasValue) event.value = toHitValue(view.value);
  event.threat = view.threat;
  return event;
}

std::optional<int64_t> parseTimestamp(std::string_view text) {
  return scanTimestamp(text);
}

std::optional<ActorRef> parseActor(std::string_view text) {
  ActorView view;
  if (!scanActor(text, view)) return std::nullopt;
  return toActorRef(view);
}

NameId parseNameId(std::string_view text) {
  NameIdView view = scanNameId(text);
  NameId out;
  out.name = std::string(view.name);
  out.id = optionalText(view.id);
  out.instance = optionalText(view.instance);
  return out;
}

std::optional<HitValue> parseValue(std::string_view text) {
  HitView view;
  if (!scanValue(text, view)) return std::nullopt;
  return toHitValue(view);
}

}  // namespace kezo
