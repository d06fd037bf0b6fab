/*
 * Turns fight summaries and stored fights into JSON text and back. Writing appends to one string
 * through ObjectWriter, whose lifetime places the braces, so scopes decide where an object ends; a
 * stored fight can also be handed over in pieces at the places where offerPiece is called. Reading
 * takes two steps: Parser builds a JsonValue tree, then the read functions copy it into the
 * structs, strict about the older members and lenient about later additions. Per-second series
 * travel as base-36 text, and writeSeries and decodeSeries must stay in step.
 */
#include "kezo/json.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>

#include "kezo/text.h"
#include "kezo/utf8.h"
#include "number_text.h"

namespace kezo {

// --- Writing ---------------------------------------------------------------------------------

std::string jsonNumber(double x) {
  // JSON has no NaN or infinity, so they become null, as JSON.stringify writes them.
  if (!std::isfinite(x)) return "null";
  if (x == 0) return "0";  // -0 too, as JavaScript writes it
  // Whole numbers below 2^53 (counts, totals, times) are their integer digits in every form.
  if (std::fabs(x) < 9007199254740992.0 && x == std::floor(x)) {
    // The cast loses nothing: whole doubles in this range fit int64_t exactly, and -5.0 gives "-5"
    // with no fraction.
    return std::to_string(static_cast<int64_t>(x));
  }

  // The shortest digits that read back to the same double. For a normal double, 15 digits
  // that round-trip are the shortest digits with trailing zeros removed (a double is closer to
  // its shortest decimal than half a unit of the 15th digit); subnormals carry fewer
  // significant bits, so there every length is tried.
  std::string scientific;
  bool subnormal = std::fabs(x) < std::numeric_limits<double>::min();
  for (int precision = subnormal ? 1 : 15; precision <= 17; ++precision) {
    // %e counts the digits after the point, hence precision - 1. For 0.1 the first pass prints
    // 1.00000000000000e-01, which reads back as 0.1 and ends the loop. 17 digits are enough for
    // any double, so the last pass needs no fallback.
    scientific = detail::printDouble("%.*e", precision - 1, x);
    std::optional<double> back = detail::readDouble(scientific);
    if (back && *back == x) break;
  }

  // scientific is "[-]d.ddde[+-]xx": split it into the digits and the decimal exponent.
  bool negative = scientific[0] == '-';
  std::size_t e = scientific.find('e');
  std::string digits;
  for (std::size_t i = negative ? 1 : 0; i < e; ++i) {
    if (scientific[i] != '.') digits += scientific[i];
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  long exponent = std::strtol(scientific.c_str() + e + 1, nullptr, 10);

  // JavaScript's Number::toString: value = 0.digits * 10^n, k digits.
  long k = static_cast<long>(digits.size());
  // n is where the decimal point falls, counted from the first digit. 123.45 has digits "12345"
  // and n = 3; 0.000015 has digits "15", exponent -5 and n = -4, so four zeros follow "0.".
  long n = exponent + 1;
  std::string out = negative ? "-" : "";
  // Whole numbers are padded with zeros up to 21 digits: 1e20 has the digit "1" and n = 21, so 20
  // zeros follow. 1e21 has n = 22 and falls through to the exponent form, "1e+21".
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    // Here k > n, since the branch above took the rest, so at least one digit is left to stand
    // after the point.
    out.append(digits, 0, static_cast<std::size_t>(n));
    out += '.';
    out.append(digits, static_cast<std::size_t>(n), std::string::npos);
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    out += digits[0];
    if (k > 1) {
      out += '.';
      out.append(digits, 1, std::string::npos);
    }
    out += 'e';
    // n - 1 is the exponent read above. The plus sign is written out because JavaScript does so,
    // and std::labs leaves the minus to this line: 1.5e-7 has n = -6 and ends in "e-7".
    out += n - 1 >= 0 ? '+' : '-';
    out += std::to_string(std::labs(n - 1));
  }
  return out;
}

void appendJsonNumber(std::string& out, double x) {
  out += jsonNumber(x);
}

// Bytes from 0x80 up are copied as they are, so UTF-8 text stays UTF-8. The casts to unsigned char
// matter for them: where char is signed those bytes are negative and would pass for control
// characters.
void appendJsonString(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += hex[static_cast<unsigned char>(c) >> 4];
          out += hex[static_cast<unsigned char>(c) & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

std::string jsonString(std::string_view text) {
  std::string out;
  appendJsonString(out, text);
  return out;
}

namespace {

// Writes one object's members in the order they are added, with commas between them.
class ObjectWriter {
 public:
  // The closing brace comes from the destructor, so a writer must go out of scope before its text
  // is returned or anything is appended after the object. The string is held by reference and must
  // outlive the writer.
  explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
  ~ObjectWriter() { out_ += '}'; }
  ObjectWriter(const ObjectWriter&) = delete;
  ObjectWriter& operator=(const ObjectWriter&) = delete;

  // Writes the comma, the name and the colon, then returns the string so that the caller can
  // append the value. Exactly one value must follow before the next call to key, or the text is no
  // longer JSON.
  std::string& key(std::string_view name) {
    if (!first_) out_ += ',';
    first_ = false;
    appendJsonString(out_, name);
    out_ += ':';
    return out_;
  }
  void number(std::string_view name, double x) { appendJsonNumber(key(name), x); }
  void integer(std::string_view name, int64_t x) { key(name) += std::to_string(x); }
  void boolean(std::string_view name, bool x) { key(name) += x ? "true" : "false"; }
  void text(std::string_view name, std::string_view x) { appendJsonString(key(name), x); }
  // An absent value leaves the whole member out rather than writing null; the readers take both as
  // absent.
  void optionalText(std::string_view name, const std::optional<std::string>& x) {
    if (x) text(name, *x);
  }

 private:
  std::string& out_;
  bool first_ = true;
};

// The sink of the stored fight being written in pieces, if any; one per thread, so that writers
// on other threads never see it.
thread_local json_detail::PieceSink* g_pieces = nullptr;

// Called where `out` ends with a whole value: hands it over once it is large enough.
void offerPiece(std::string& out) {
  // The address is compared because writers may fill other strings while a sink is set, and those
  // must stay whole. The size is a threshold, not a limit: a piece is as long as the value that
  // crossed it made it.
  if (g_pieces != nullptr && &out == g_pieces->text && out.size() >= g_pieces->size) {
    g_pieces->take(g_pieces->context, out);
    // Emptying the string in the middle of an object or array is possible because the open writers
    // keep their comma state in their own flags and do not look back at the text. The next piece
    // simply begins with the comma or bracket that was due.
    out.clear();
  }
}

// The write function gets the string and one item and must append one whole value, since
// offerPiece may take the text right after it. Nested arrays make the same offer for their own
// items.
template <class List, class Write>
void writeArray(std::string& out, const List& list, Write write) {
  out += '[';
  bool first = true;
  for (const auto& item : list) {
    if (!first) out += ',';
    first = false;
    write(out, item);
    offerPiece(out);
  }
  out += ']';
}

// readRow requires these same names and types, so a member renamed or dropped here makes a stored
// fight fail to load.
void writeRow(std::string& out, const SummaryRow& row) {
  ObjectWriter o(out);
  o.text("key", row.key);
  o.text("name", row.name);
  o.text("kind", row.kind);
  o.number("damage", row.damage);
  o.number("dps", row.dps);
  o.number("healing", row.healing);
  o.number("hps", row.hps);
  o.number("overheal", row.overheal);
  o.number("taken", row.taken);
  o.number("dtps", row.dtps);
  o.number("threat", row.threat);
  o.number("tps", row.tps);
  o.integer("deaths", row.deaths);
  o.number("critRate", row.critRate);
}

void writeDeath(std::string& out, const DeathRecord& death) {
  ObjectWriter o(out);
  o.integer("at", death.at);
  o.text("name", death.name);
  o.optionalText("killedBy", death.killedBy);
}

void writeAbility(std::string& out, const AbilityStats& ability) {
  ObjectWriter o(out);
  o.text("name", ability.name);
  o.integer("hits", ability.hits);
  o.integer("crits", ability.crits);
  o.integer("misses", ability.misses);
  o.number("total", ability.total);
  o.number("max", ability.max);
}

// The three lists are written even when empty, because readStored refuses an actor that lacks one
// of them.
void writeActorAbilities(std::string& out, const ActorAbilities& lists) {
  ObjectWriter actor(out);
  writeArray(actor.key("damage"), lists.damage, writeAbility);
  writeArray(actor.key("healing"), lists.healing, writeAbility);
  writeArray(actor.key("taken"), lists.taken, writeAbility);
}

void writeTargetDamage(std::string& out, const TargetDamage& t) {
  ObjectWriter e(out);
  e.text("name", t.name);
  e.number("damage", t.damage);
  e.boolean("boss", t.boss);
}

void writePoint(std::string& out, const TimelinePoint& point) {
  ObjectWriter o(out);
  o.number("damage", point.damage);
  o.number("healing", point.healing);
  o.number("taken", point.taken);
  o.number("groupDamage", point.groupDamage);
}

// Shared by plain summaries and stored fights. readSummary requires these members apart from area
// and owner, which may be missing.
void writeSummaryMembers(ObjectWriter& o, const FightSummary& s) {
  o.text("id", s.id);
  o.text("name", s.name);
  o.boolean("isBoss", s.isBoss);
  o.optionalText("area", s.area);
  o.optionalText("owner", s.owner);
  o.number("startedAt", s.startedAt);
  o.number("durationMs", s.durationMs);
  writeArray(o.key("rows"), s.rows, writeRow);
  writeArray(o.key("deaths"), s.deaths, writeDeath);
}

// Members added after the first stored form: written after every older member, so that text
// written before keeps its shape and older readers see what they know first.
void writeSummaryAdditions(ObjectWriter& o, const FightSummary& s) {
  o.optionalText("outcome", s.outcome);
  if (s.pull) o.integer("pull", *s.pull);
  if (s.undated) o.boolean("undated", true);
}

// The heal flag travels as the word "heal" or "damage", and readRecapEntry compares with "heal" to
// get it back. Numbers that were not known are left out, so that reading can tell them from a real
// 0.
void writeRecapEntry(std::string& out, const RecapEntry& e) {
  ObjectWriter o(out);
  o.integer("before", e.before);
  o.text("kind", e.heal ? "heal" : "damage");
  o.optionalText("source", e.source);
  o.text("ability", e.ability);
  o.number("amount", e.amount);
  if (e.effective) o.number("effective", *e.effective);
  o.boolean("crit", e.crit);
  if (e.absorbed) o.number("absorbed", *e.absorbed);
  o.optionalText("mitigation", e.mitigation);
  if (e.hp) o.number("hp", *e.hp);
}

// Per-second series are the bulk of a stored fight, so they are written compactly: one text of
// whole numbers in base 36 separated by commas, a zero as nothing, trailing zeros left out
// ("a1,,2bz" is 361, 0, 3023). Amounts in the log are whole numbers; fractions are rounded.
// A run of ZERO_RUN or more zeros is one entry, "~" and the run's length in base 36 ("~1jj,a1"
// is 1999 zeros, then 361): a player who joins a crowd late, or acts once a minute in a fight
// of days, would otherwise cost a comma for each of its empty seconds. Shorter runs stay empty
// entries, as short and as every earlier version wrote them.
constexpr std::string_view BASE36 = "0123456789abcdefghijklmnopqrstuvwxyz";
// Just the writer's choice: decodeSeries accepts a "~" run of other lengths too, so changing this
// leaves stored text readable.
constexpr std::size_t ZERO_RUN = 8;

// Division yields the lowest digit first, so the digits are buffered and written backwards: 361
// gives 1, then 10, and reads "a1". The largest uint64_t takes 13 digits, within the 16 here, and
// the do loop makes zero "0" instead of nothing.
void appendBase36(std::string& out, uint64_t value) {
  char digits[16];
  std::size_t n = 0;
  do {
    digits[n++] = BASE36[value % 36];
    value /= 36;
  } while (value > 0);
  while (n > 0) out += digits[--n];
}

// Appends one field of the points as a quoted series. Seconds are entries separated by commas,
// with a position implied by what comes before, so leaving one entry out would shift the seconds
// after it.
void writeSeries(std::string& out, const ActorSeconds& points, double ActorPoint::*field) {
  auto whole = [&](std::size_t i) {
    // A value that is not finite or is too large is written as zero. The bound keeps the cast
    // within int64_t and the result within the 11 base-36 digits that readBase36 accepts.
    double x = std::round(points[i].*field);
    return std::isfinite(x) && std::fabs(x) < 9e15 ? static_cast<int64_t>(x) : int64_t{0};
  };
  // The seconds before the first kept one are all zeros, and need not be read one by one.
  const std::size_t first = std::min(points.firstSecond(), points.size());
  // Drops trailing zeros, but goes no further back than the first kept second, before which there
  // are only zeros.
  std::size_t length = points.size();
  while (length > first && whole(length - 1) == 0) --length;
  // An actor may have damage but no healing, for example. Such a series becomes the empty text
  // rather than a leading run of zeros with no value behind it, which decodeSeries would not take.
  if (length == first) length = 0;
  out += '"';
  // A flag, not the index, tells whether a comma is due, since one "~" entry covers many seconds.
  bool separate = false;
  auto entry = [&] {
    if (separate) out += ',';
    separate = true;
  };
  for (std::size_t i = 0; i < length;) {
    // Finds the end of the zeros that start at i. With a first kept second of 1999 the scan from i
    // = 0 begins at 1999, and the stretch still counts as 1999 zeros because i has not moved.
    std::size_t end = std::max(i, first);
    while (end < length && whole(end) == 0) ++end;
    // The last second below length is not zero after the trimming above, so a run written here has
    // a value after it.
    if (end - i >= ZERO_RUN) {
      entry();
      out += '~';
      appendBase36(out, end - i);
      i = end;
      continue;
    }
    // Short runs are empty entries. For 361, 0, 3023 the text grows from "a1" to "a1," for the
    // zero, then the next entry adds its comma and "2bz", giving "a1,,2bz".
    for (; i < end; ++i) entry();
    if (i == length) break;
    entry();
    int64_t value = whole(i++);
    // The sign is written apart because appendBase36 takes an unsigned value; decodeSeries strips
    // it before reading the digits.
    if (value < 0) out += '-';
    appendBase36(out, static_cast<uint64_t>(value < 0 ? -value : value));
  }
  out += '"';
}

// The key of the owner's player row, whose seconds the timeline points already hold.
const std::string* ownerRowKey(const FightSummary& fight) {
  // Both the writer, to leave the owner's series out, and the reader, to put it back, use this
  // lookup, so they agree on the row. The first match wins. The pointer goes into fight.rows and
  // lasts as long as that list is unchanged.
  if (!fight.owner) return nullptr;
  for (const SummaryRow& row : fight.rows) {
    if (row.kind == "player" && row.name == *fight.owner) return &row.key;
  }
  return nullptr;
}

// The ActorSeconds constructor trims the copied points, so empty seconds at either end of the
// timeline do not count as a difference from an actor's own series. groupDamage has no place in a
// series and is not carried over.
ActorSeconds ownerPoints(const std::vector<TimelinePoint>& timeline) {
  std::vector<ActorPoint> points;
  points.reserve(timeline.size());
  for (const TimelinePoint& p : timeline) points.push_back({p.damage, p.healing, p.taken});
  return ActorSeconds(std::move(points));
}

// Compares the amounts exactly, before any rounding. One difference makes the caller write the
// owner's series in full, so it is left out just when the timeline can replace it.
bool sameAsOwnerPoints(const ActorSeconds& points, const std::vector<TimelinePoint>& timeline) {
  ActorSeconds owner = ownerPoints(timeline);
  if (owner.size() != points.size()) return false;
  for (std::size_t i = 0; i < owner.size(); ++i) {
    ActorPoint a = owner[i];
    ActorPoint b = points[i];
    if (a.damage != b.damage || a.healing != b.healing || a.taken != b.taken) return false;
  }
  return true;
}

// `text` must be the very string that `o` writes to: the series below are appended to it directly,
// between the commas and keys that `o` adds. Parts with nothing in them are left out, and the
// reader takes a missing part as empty.
void writeStoredAdditions(std::string& text, ObjectWriter& o, const StoredFight& fight) {
  if (std::any_of(fight.recaps.begin(), fight.recaps.end(),
                  [](const std::vector<RecapEntry>& r) { return !r.empty(); })) {
    // Once one recap has entries the empty ones are written too, because the reader matches recaps
    // to deaths by position.
    writeArray(o.key("recaps"), fight.recaps, [](std::string& out, const auto& recap) {
      writeArray(out, recap, writeRecapEntry);
    });
  }
  // The owner's seconds are the fight's own timeline points: not written twice.
  const std::string* ownerKey = ownerRowKey(fight);
  // The object is opened by hand at the first series really written. Whether there is one is known
  // only after skipping the owner, and an ObjectWriter made up front would leave an empty object
  // behind.
  bool anySeries = false;
  for (const auto& [key, points] : fight.actorTimelines) {
    if (ownerKey != nullptr && key == *ownerKey && sameAsOwnerPoints(points, fight.timeline)) {
      continue;
    }
    if (!anySeries) {
      o.key("actorTimelines") += '{';
      anySeries = true;
    } else {
      text += ',';
    }
    appendJsonString(text, key);
    text += ':';
    {
      // The inner block closes this object before offerPiece, which must see a whole value at the
      // end of the text.
      ObjectWriter series(text);
      writeSeries(series.key("damage"), points, &ActorPoint::damage);
      writeSeries(series.key("healing"), points, &ActorPoint::healing);
      writeSeries(series.key("taken"), points, &ActorPoint::taken);
    }
    offerPiece(text);
  }
  if (anySeries) text += '}';
  if (!fight.healers.empty()) {
    writeArray(o.key("healers"), fight.healers, [](std::string& out, const HealerDetail& h) {
      ObjectWriter e(out);
      e.text("key", h.key);
      e.number("raw", h.raw);
      e.number("effective", h.effective);
      e.number("overheal", h.overheal);
    });
  }
  if (!fight.tanks.empty()) {
    writeArray(o.key("tanks"), fight.tanks, [](std::string& out, const TankDetail& t) {
      ObjectWriter e(out);
      e.text("key", t.key);
      e.number("absorbed", t.absorbed);
      e.integer("attacks", t.attacks);
      e.number("miss", t.miss);
      e.number("dodge", t.dodge);
      e.number("parry", t.parry);
      e.number("deflect", t.deflect);
      e.number("resist", t.resist);
      e.number("shield", t.shield);
    });
  }
  if (!fight.targetDamage.empty()) {
    // This writer ends with the if block, which closes the object before `o` can write anything
    // more.
    ObjectWriter actors(o.key("targetDamage"));
    for (const auto& [key, list] : fight.targetDamage) {
      writeArray(actors.key(key), list, writeTargetDamage);
    }
  }
}

// The order of the members is the order of the text. `o` adds the last brace when the function
// returns, after the final offerPiece, so part of the text is still in `out` at the end.
void writeStored(std::string& out, const StoredFight& fight) {
  ObjectWriter o(out);
  writeSummaryMembers(o, fight);
  {
    // The block ends this writer, and so writes its brace, before `o` adds the timeline.
    ObjectWriter abilities(o.key("abilities"));
    for (const auto& [key, lists] : fight.abilities) {
      writeActorAbilities(abilities.key(key), lists);
      offerPiece(out);
    }
  }
  writeArray(o.key("timeline"), fight.timeline, writePoint);
  o.optionalText("source", fight.source);
  o.boolean("live", fight.live);
  writeSummaryAdditions(o, fight);
  writeStoredAdditions(out, o, fight);
}

}  // namespace

// The block makes the writer's destructor add the closing brace before `out` is returned; without
// it the brace could come after the result was made.
std::string summaryToJson(const FightSummary& summary) {
  std::string out;
  {
    ObjectWriter o(out);
    writeSummaryMembers(o, summary);
    writeSummaryAdditions(o, summary);
  }
  return out;
}

std::string storedFightToJson(const StoredFight& fight) {
  std::string out;
  writeStored(out, fight);
  return out;
}

namespace json_detail {

// The pieces joined in order are the text storedFightToJson gives, provided sink.text starts
// empty. The same string serves as buffer throughout, so take must use or copy a piece before it
// returns. It must not start another such writing on its thread either, because the inner one sets
// g_pieces back to null when it ends.
void storedFightToJsonPieces(const StoredFight& fight, PieceSink& sink) {
  // Cleared however the writing ends: a sink that throws must not leave itself behind.
  struct Offering {
    explicit Offering(PieceSink& s) { g_pieces = &s; }
    ~Offering() { g_pieces = nullptr; }
    Offering(const Offering&) = delete;
    Offering& operator=(const Offering&) = delete;
  };
  {
    Offering offering(sink);
    writeStored(*sink.text, fight);
  }
  // Hands over the tail, at least the closing brace, which was written after the last offer and
  // may be shorter than the sink's size.
  if (!sink.text->empty()) sink.take(sink.context, *sink.text);
  sink.text->clear();
}

}  // namespace json_detail

std::string storedFightsToJson(const std::vector<StoredFight>& fights) {
  std::string out;
  writeArray(out, fights, writeStored);
  return out;
}

std::string metricValuesToJson(const MetricValues& values) {
  std::string out;
  {
    ObjectWriter o(out);
    // The row is an object within the entry's object: writeRow opens and closes its own writer on
    // the same string before `e` adds the next member.
    writeArray(o.key("rows"), values.rows, [](std::string& text, const MetricEntry& entry) {
      ObjectWriter e(text);
      writeRow(e.key("row"), entry.row);
      e.number("total", entry.total);
      e.number("rate", entry.rate);
    });
    o.number("sum", values.sum);
  }
  return out;
}

// Uses the writers of a stored fight, so abilities and targets have the same shape in both texts.
std::string actorDetailToJson(const ActorDetail& detail) {
  std::string out;
  {
    ObjectWriter o(out);
    writeActorAbilities(o.key("abilities"), detail.abilities);
    writeArray(o.key("targets"), detail.targets, writeTargetDamage);
  }
  return out;
}

// --- Reading ---------------------------------------------------------------------------------

const JsonValue* JsonValue::find(std::string_view key) const {
  // Asking something other than an object gives null, so the field readers can be called on a
  // value before its type is known.
  if (type != Type::Object) return nullptr;
  // Members keep repeated keys in the order read; searching from the back makes the last one win,
  // as with JSON.parse. The pointer goes into this value and ends with it.
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (it->key == key) return &it->value;
  }
  return nullptr;
}

namespace {

// Objects and arrays are read by recursion, so this bounds the stack that deeply nested text can
// use. The outermost value has depth 0, so a value at depth 256 is read and one at 257 fails the
// document.
constexpr int kMaxDepth = 256;

// A strict recursive-descent reader. A parse method starts with pos_ on the first character of its
// value and, on success, leaves it just behind the value. On failure the position and the output
// may be half done, and false is passed up until parseDocument returns nothing. The text is only
// viewed and must outlive the parser, while the resulting tree holds its own strings.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::optional<JsonValue> parseDocument() {
    JsonValue value;
    skipSpace();
    if (!parseValue(value, 0)) return std::nullopt;
    skipSpace();
    // One value makes a document, so text such as "1 2" is refused instead of being read up to the
    // space.
    if (pos_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  bool atEnd() const { return pos_ >= text_.size(); }
  // The zero byte at the end matches none of the characters the callers look for, which spares
  // them a bounds check. A real zero byte in the text outside a string is refused the same way.
  char peek() const { return atEnd() ? '\0' : text_[pos_]; }

  void skipSpace() {
    while (!atEnd()) {
      char c = text_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }

  bool literal(std::string_view word) {
    // Near the end substr gives a shorter piece, which simply differs from the word.
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // The first character decides the type. Whatever fits no other case goes to parseNumber, which
  // refuses text that does not start like a number, including the end of the text.
  bool parseValue(JsonValue& value, int depth) {
    if (depth > kMaxDepth) return false;
    switch (peek()) {
      case '{':
        return parseObject(value, depth);
      case '[':
        return parseArray(value, depth);
      case '"':
        value.type = JsonValue::Type::String;
        return parseString(value.text);
      case 't':
        value.type = JsonValue::Type::Bool;
        value.boolean = true;
        return literal("true");
      case 'f':
        value.type = JsonValue::Type::Bool;
        value.boolean = false;
        return literal("false");
      case 'n':
        value.type = JsonValue::Type::Null;
        return literal("null");
      default:
        value.type = JsonValue::Type::Number;
        return parseNumber(value.number);
    }
  }

  bool parseObject(JsonValue& value, int depth) {
    value.type = JsonValue::Type::Object;
    ++pos_;  // {
    skipSpace();
    if (peek() == '}') {
      ++pos_;
      return true;
    }
    while (true) {
      skipSpace();
      std::string key;
      // After a comma a key must follow, so {"a":1,} fails here on the brace.
      if (peek() != '"' || !parseString(key)) return false;
      skipSpace();
      if (peek() != ':') return false;
      ++pos_;
      skipSpace();
      JsonValue member;
      if (!parseValue(member, depth + 1)) return false;
      // Repeated keys are all kept, and find picks among them later.
      value.members.push_back(JsonMember{std::move(key), std::move(member)});
      skipSpace();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() != '}') return false;
      ++pos_;
      return true;
    }
  }

  bool parseArray(JsonValue& value, int depth) {
    value.type = JsonValue::Type::Array;
    ++pos_;  // [
    skipSpace();
    if (peek() == ']') {
      ++pos_;
      return true;
    }
    while (true) {
      skipSpace();
      JsonValue item;
      // After a comma an item must follow: in [1,] the bracket reaches parseNumber, which refuses
      // it.
      if (!parseValue(item, depth + 1)) return false;
      value.items.push_back(std::move(item));
      skipSpace();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() != ']') return false;
      ++pos_;
      return true;
    }
  }

  bool parseNumber(double& number) {
    std::size_t start = pos_;
    if (peek() == '-') ++pos_;
    // A leading zero stands alone. For "01" the number ends after the 0, and the caller then meets
    // a 1 where it expects a comma, a bracket or the end.
    if (peek() == '0') {
      ++pos_;
    } else if (isDigit(peek())) {
      while (isDigit(peek())) ++pos_;
    } else {
      return false;
    }
    if (peek() == '.') {
      ++pos_;
      if (!isDigit(peek())) return false;
      while (isDigit(peek())) ++pos_;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++pos_;
      if (peek() == '+' || peek() == '-') ++pos_;
      if (!isDigit(peek())) return false;
      while (isDigit(peek())) ++pos_;
    }
    std::string_view literal = text_.substr(start, pos_ - start);
    // Up to 15 digits without fraction or exponent are exact as a double: skip strtod.
    std::size_t sign = literal[0] == '-' ? 1 : 0;
    // The sign is not counted as a digit. The largest such number, 999999999999999, lies below
    // 2^53, so neither the sum nor the conversion rounds.
    if (literal.size() - sign <= 15 && literal.find_first_of(".eE") == std::string_view::npos) {
      int64_t whole = 0;
      for (std::size_t i = sign; i < literal.size(); ++i) whole = whole * 10 + (literal[i] - '0');
      number = static_cast<double>(sign ? -whole : whole);
      // An integer has no negative zero, so "-0" gets its sign back here.
      if (sign && whole == 0) number = -0.0;
      return true;
    }
    std::optional<double> read = detail::readDouble(literal);
    // A number beyond the largest double is refused rather than read as infinite.
    if (!read || !std::isfinite(*read)) return false;
    number = *read;
    return true;
  }

  // Reads four hex digits, the highest first: "00e9" gives 14 * 16 + 9 = 233. On a bad digit pos_
  // has already moved, which does no harm since both uses give up the string then.
  bool hex4(uint32_t& unit) {
    if (pos_ + 4 > text_.size()) return false;
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      char c = text_[pos_++];
      uint32_t digit = 0;
      if (c >= '0' && c <= '9') {
        digit = static_cast<uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<uint32_t>(c - 'A' + 10);
      } else {
        return false;
      }
      unit = unit * 16 + digit;
    }
    return true;
  }

  // \u escapes: a surrogate pair becomes one character; a lone surrogate, which UTF-8 cannot
  // hold, becomes U+FFFD as the pages' TextEncoder would make it.
  bool unicodeEscape(std::string& out) {
    uint32_t unit = 0;
    if (!hex4(unit)) return false;
    if (unit >= 0xD800 && unit <= 0xDBFF && text_.substr(pos_, 2) == "\\u") {
      std::size_t save = pos_;
      pos_ += 2;
      uint32_t low = 0;
      if (!hex4(low)) return false;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        return true;
      }
      pos_ = save;  // the next escape stands on its own
    }
    appendUtf8(out, (unit >= 0xD800 && unit <= 0xDFFF) ? 0xFFFD : unit);
    return true;
  }

  // The caller has seen the opening quote at pos_. Text is appended to `out` without clearing it,
  // so the callers pass an empty string.
  bool parseString(std::string& out) {
    ++pos_;  // opening quote
    while (true) {
      // Copy the run up to the next quote, backslash or control character in one piece.
      std::size_t run = pos_;
      while (run < text_.size() && text_[run] != '"' && text_[run] != '\\' &&
             static_cast<unsigned char>(text_[run]) >= 0x20) {
        ++run;
      }
      out.append(text_.substr(pos_, run - pos_));
      pos_ = run;
      if (atEnd()) return false;
      char c = text_[pos_++];
      if (c == '"') return true;
      // JSON wants control characters escaped, so a raw line break or tab inside a string is
      // refused.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      // The text may end right after a backslash.
      if (atEnd()) return false;
      switch (text_[pos_++]) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u':
          if (!unicodeEscape(out)) return false;
          break;
        default:
          return false;
      }
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// Field readers: false when a required member is missing or of the wrong type.
using Type = JsonValue::Type;

// A missing member and one of the wrong type both give null, so a required member stored as null
// counts as missing.
const JsonValue* member(const JsonValue& object, std::string_view key, Type type) {
  const JsonValue* value = object.find(key);
  return (value != nullptr && value->type == type) ? value : nullptr;
}

bool readNumber(const JsonValue& object, std::string_view key, double& out) {
  const JsonValue* value = member(object, key, Type::Number);
  if (value == nullptr) return false;
  out = value->number;
  return true;
}

bool readInteger(const JsonValue& object, std::string_view key, int64_t& out) {
  double number = 0;
  if (!readNumber(object, key, number) || !std::isfinite(number)) return false;
  // A cast beyond int64_t would be undefined; its limit is about 9.22e18. Fractions within the
  // range are cut toward zero, so 3.7 reads as 3.
  if (std::fabs(number) >= 9.2e18) return false;
  out = static_cast<int64_t>(number);
  return true;
}

bool readText(const JsonValue& object, std::string_view key, std::string& out) {
  const JsonValue* value = member(object, key, Type::String);
  if (value == nullptr) return false;
  out = value->text;
  return true;
}

bool readBool(const JsonValue& object, std::string_view key, bool& out) {
  const JsonValue* value = member(object, key, Type::Bool);
  if (value == nullptr) return false;
  out = value->boolean;
  return true;
}

// Missing or null is absent; any other non-text value is an error.
bool readOptionalText(const JsonValue& object, std::string_view key,
                      std::optional<std::string>& out) {
  const JsonValue* value = object.find(key);
  if (value == nullptr || value->type == Type::Null) {
    out.reset();
    return true;
  }
  if (value->type != Type::String) return false;
  out = value->text;
  return true;
}

// All or nothing: one item that is not an object, or that readItem refuses, fails the list. `out`
// then holds the items before it, so the caller must drop the result on false.
template <class Item, class ReadItem>
bool readList(const JsonValue& object, std::string_view key, std::vector<Item>& out,
              ReadItem readItem) {
  const JsonValue* list = member(object, key, Type::Array);
  if (list == nullptr) return false;
  out.clear();
  out.reserve(list->items.size());
  for (const JsonValue& value : list->items) {
    if (value.type != Type::Object) return false;
    Item item;
    if (!readItem(value, item)) return false;
    out.push_back(std::move(item));
  }
  return true;
}

bool readRow(const JsonValue& o, SummaryRow& row) {
  // The chain stops at the first member that is missing or wrong, which leaves the row partly
  // filled; readList discards it then.
  return readText(o, "key", row.key) && readText(o, "name", row.name) &&
         readText(o, "kind", row.kind) && readNumber(o, "damage", row.damage) &&
         readNumber(o, "dps", row.dps) && readNumber(o, "healing", row.healing) &&
         readNumber(o, "hps", row.hps) && readNumber(o, "overheal", row.overheal) &&
         readNumber(o, "taken", row.taken) && readNumber(o, "dtps", row.dtps) &&
         readNumber(o, "threat", row.threat) && readNumber(o, "tps", row.tps) &&
         readInteger(o, "deaths", row.deaths) && readNumber(o, "critRate", row.critRate);
}

bool readDeath(const JsonValue& o, DeathRecord& death) {
  return readInteger(o, "at", death.at) && readText(o, "name", death.name) &&
         readOptionalText(o, "killedBy", death.killedBy);
}

bool readAbility(const JsonValue& o, AbilityStats& ability) {
  return readText(o, "name", ability.name) && readInteger(o, "hits", ability.hits) &&
         readInteger(o, "crits", ability.crits) && readInteger(o, "misses", ability.misses) &&
         readNumber(o, "total", ability.total) && readNumber(o, "max", ability.max);
}

bool readPoint(const JsonValue& o, TimelinePoint& point) {
  return readNumber(o, "damage", point.damage) && readNumber(o, "healing", point.healing) &&
         readNumber(o, "taken", point.taken) && readNumber(o, "groupDamage", point.groupDamage);
}

// Later additions are read leniently: a stored fight that lacks them, or holds a value this
// version does not understand, still loads with what it has.
std::optional<double> optionalNumber(const JsonValue& o, std::string_view key) {
  const JsonValue* value = member(o, key, Type::Number);
  if (value == nullptr || !std::isfinite(value->number)) return std::nullopt;
  return value->number;
}

void readSummaryAdditions(const JsonValue& o, FightSummary& s) {
  const JsonValue* outcome = member(o, "outcome", Type::String);
  // Only the two known words: the text reaches file names.
  if (outcome != nullptr && (outcome->text == "kill" || outcome->text == "wipe")) {
    s.outcome = outcome->text;
  }
  std::optional<double> pull = optionalNumber(o, "pull");
  // The range is checked before the cast, and a number outside it leaves pull unset. A fraction is
  // cut, so 2.9 becomes 2.
  if (pull && *pull >= 1 && *pull < 1e15) s.pull = static_cast<int64_t>(*pull);
  const JsonValue* undated = member(o, "undated", Type::Bool);
  s.undated = undated != nullptr && undated->boolean;
}

bool readSummary(const JsonValue& o, FightSummary& s) {
  bool ok = o.type == Type::Object && readText(o, "id", s.id) && readText(o, "name", s.name) &&
            readBool(o, "isBoss", s.isBoss) && readOptionalText(o, "area", s.area) &&
            readOptionalText(o, "owner", s.owner) && readNumber(o, "startedAt", s.startedAt) &&
            readNumber(o, "durationMs", s.durationMs) && readList(o, "rows", s.rows, readRow) &&
            readList(o, "deaths", s.deaths, readDeath);
  // Additions are read after the required members and cannot make the summary fail.
  if (ok) readSummaryAdditions(o, s);
  return ok;
}

// Unlike readOptionalText, a value of the wrong type is just absent here, as later additions are
// not allowed to stop a fight from loading.
std::optional<std::string> optionalText(const JsonValue& o, std::string_view key) {
  const JsonValue* value = member(o, key, Type::String);
  return value != nullptr ? std::optional<std::string>(value->text) : std::nullopt;
}

bool readRecapEntry(const JsonValue& o, RecapEntry& e) {
  const JsonValue* kind = member(o, "kind", Type::String);
  // An entry without its kind, time, ability or amount is refused, and the caller skips that entry
  // alone. The other members may be missing, and a kind other than "heal" is taken as damage.
  if (kind == nullptr || !readInteger(o, "before", e.before) ||
      !readText(o, "ability", e.ability) || !readNumber(o, "amount", e.amount)) {
    return false;
  }
  e.heal = kind->text == "heal";
  e.source = optionalText(o, "source");
  e.effective = optionalNumber(o, "effective");
  const JsonValue* crit = member(o, "crit", Type::Bool);
  e.crit = crit != nullptr && crit->boolean;
  e.absorbed = optionalNumber(o, "absorbed");
  e.mitigation = optionalText(o, "mitigation");
  e.hp = optionalNumber(o, "hp");
  return true;
}

// A base-36 whole number of at most 11 digits (below 2^53), or nothing.
std::optional<uint64_t> readBase36(std::string_view digits) {
  // The length cap rules out overflow: 36^11 is about 1.3e17, far below what uint64_t holds. "2bz"
  // is read as 2, then 2 * 36 + 11 = 83, then 83 * 36 + 35 = 3023. Capital letters are not digits
  // here.
  if (digits.empty() || digits.size() > 11) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    std::size_t digit = BASE36.find(c);
    if (digit == std::string_view::npos) return std::nullopt;
    value = value * 36 + digit;
  }
  return value;
}

std::vector<double> readSeries(const JsonValue& o, std::string_view key, std::size_t seconds) {
  const JsonValue* text = member(o, key, Type::String);
  return text == nullptr ? std::vector<double>{} : decodeSeries(text->text, seconds);
}

// Must run after the deaths, rows, owner and timeline are read: recaps are sized by the deaths,
// series are bounded by the timeline's length, and the owner's series is rebuilt from them.
void readStoredAdditions(const JsonValue& o, StoredFight& fight) {
  fight.recaps.assign(fight.deaths.size(), {});
  if (const JsonValue* recaps = member(o, "recaps", Type::Array)) {
    for (std::size_t i = 0; i < recaps->items.size() && i < fight.recaps.size(); ++i) {
      std::vector<RecapEntry> entries;
      const JsonValue& recap = recaps->items[i];
      // A recap that is not a list is skipped by position, so its death keeps an empty one and the
      // later recaps still match their deaths.
      if (recap.type != Type::Array) continue;
      for (const JsonValue& item : recap.items) {
        RecapEntry entry;
        if (item.type == Type::Object && readRecapEntry(item, entry)) {
          entries.push_back(std::move(entry));
        }
      }
      fight.recaps[i] = std::move(entries);
    }
  }
  if (const JsonValue* actors = member(o, "actorTimelines", Type::Object)) {
    for (const auto& [key, series] : actors->members) {
      if (series.type != Type::Object) continue;
      std::size_t seconds = fight.timeline.size();
      std::vector<double> damage = readSeries(series, "damage", seconds);
      std::vector<double> healing = readSeries(series, "healing", seconds);
      std::vector<double> taken = readSeries(series, "taken", seconds);
      // Each series dropped its own trailing zeros, so their lengths differ. The points are as
      // many as the longest has, and the shorter ones leave their field at its default for the
      // rest.
      std::vector<ActorPoint> points(std::max({damage.size(), healing.size(), taken.size()}));
      for (std::size_t i = 0; i < damage.size(); ++i) points[i].damage = damage[i];
      for (std::size_t i = 0; i < healing.size(); ++i) points[i].healing = healing[i];
      for (std::size_t i = 0; i < taken.size(); ++i) points[i].taken = taken[i];
      fight.actorTimelines.findOrCreate(key, [] { return ActorSeconds{}; }) =
          ActorSeconds(std::move(points));
    }
  }
  // The owner's seconds were left out for being the timeline's.
  if (const std::string* ownerKey = ownerRowKey(fight)) {
    // A stored series for the owner differs from the timeline and stays. Nothing is added when the
    // timeline has no activity of the owner.
    if (fight.actorTimelines.find(*ownerKey) == nullptr) {
      ActorSeconds points = ownerPoints(fight.timeline);
      if (!points.empty()) {
        fight.actorTimelines.findOrCreate(*ownerKey, [&] { return std::move(points); });
      }
    }
  }
  if (const JsonValue* healers = member(o, "healers", Type::Array)) {
    for (const JsonValue& item : healers->items) {
      // An item that lacks a member is dropped alone and the rest of the list is kept, unlike in
      // readList. The tanks below are read the same way.
      HealerDetail h;
      if (item.type == Type::Object && readText(item, "key", h.key) &&
          readNumber(item, "raw", h.raw) && readNumber(item, "effective", h.effective) &&
          readNumber(item, "overheal", h.overheal)) {
        fight.healers.push_back(std::move(h));
      }
    }
  }
  if (const JsonValue* tanks = member(o, "tanks", Type::Array)) {
    for (const JsonValue& item : tanks->items) {
      TankDetail t;
      if (item.type == Type::Object && readText(item, "key", t.key) &&
          readNumber(item, "absorbed", t.absorbed) && readInteger(item, "attacks", t.attacks) &&
          readNumber(item, "miss", t.miss) && readNumber(item, "dodge", t.dodge) &&
          readNumber(item, "parry", t.parry) && readNumber(item, "deflect", t.deflect) &&
          readNumber(item, "resist", t.resist) && readNumber(item, "shield", t.shield)) {
        fight.tanks.push_back(std::move(t));
      }
    }
  }
  if (const JsonValue* actors = member(o, "targetDamage", Type::Object)) {
    for (const auto& [key, list] : actors->members) {
      if (list.type != Type::Array) continue;
      std::vector<TargetDamage> targets;
      for (const JsonValue& item : list.items) {
        TargetDamage t;
        // May run on an item that is not an object; the lookup gives null then, and the type check
        // below drops the item. A missing flag reads as false.
        const JsonValue* boss = member(item, "boss", Type::Bool);
        if (item.type == Type::Object && readText(item, "name", t.name) &&
            readNumber(item, "damage", t.damage)) {
          t.boss = boss != nullptr && boss->boolean;
          targets.push_back(std::move(t));
        }
      }
      fight.targetDamage.findOrCreate(key, [] { return std::vector<TargetDamage>{}; }) =
          std::move(targets);
    }
  }
}

// The required part comes first, and a failure there refuses the fight, leaving it partly filled
// for the caller to drop. The additions come last because they depend on it.
bool readStored(const JsonValue& o, StoredFight& fight) {
  if (!readSummary(o, fight)) return false;
  const JsonValue* abilities = member(o, "abilities", Type::Object);
  // Required even when no actor has abilities, as writeStored puts an empty object there.
  if (abilities == nullptr) return false;
  for (const auto& [key, value] : abilities->members) {
    if (value.type != Type::Object) return false;
    ActorAbilities lists;
    if (!readList(value, "damage", lists.damage, readAbility) ||
        !readList(value, "healing", lists.healing, readAbility) ||
        !readList(value, "taken", lists.taken, readAbility)) {
      return false;
    }
    // A repeated key keeps its first place and its last value, as JSON.parse does.
    fight.abilities.findOrCreate(key, [] { return ActorAbilities{}; }) = std::move(lists);
  }
  if (!readList(o, "timeline", fight.timeline, readPoint) ||
      !readOptionalText(o, "source", fight.source) || !readBool(o, "live", fight.live)) {
    return false;
  }
  readStoredAdditions(o, fight);
  return true;
}

}  // namespace

// A run of zeros is always followed by a value within the fight's `seconds`, so a run that leaves
// no room for one cannot be a writer's and must not make the reader fill memory.
std::vector<double> decodeSeries(std::string_view text, std::size_t seconds) {
  std::vector<double> numbers;
  if (text.empty()) return numbers;
  std::string_view rest = text;
  for (;;) {
    std::size_t comma = rest.find(',');
    // Without a further comma the position is npos, and substr takes the whole rest as the last
    // entry.
    std::string_view entry = rest.substr(0, comma);
    if (!entry.empty() && entry[0] == '~') {
      // A run whose length cannot be read counts as a single zero.
      uint64_t run = readBase36(entry.substr(1)).value_or(1);
      // With 5 seconds and 3 numbers read, a run of 1 leaves room for a value, while a run of 2
      // ends the reading with the 3 numbers kept. The size is compared first so that the
      // subtraction cannot wrap around.
      if (numbers.size() >= seconds || run >= seconds - numbers.size()) break;
      numbers.insert(numbers.end(), static_cast<std::size_t>(run), 0.0);
    } else {
      bool negative = !entry.empty() && entry[0] == '-';
      if (negative) entry.remove_prefix(1);
      // An empty or unreadable entry still takes its place as 0, which keeps the later seconds
      // where they belong.
      double value = entry.empty() ? 0 : static_cast<double>(readBase36(entry).value_or(0));
      numbers.push_back(negative ? -value : value);
    }
    // The check comes after the entry is stored, so a trailing comma still yields one last zero.
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return numbers;
}

std::vector<double> storedSeries(const ActorSeconds& points, double ActorPoint::*field,
                                 std::size_t seconds) {
  // Passes the series through its stored form, so the result has the rounding and the dropped
  // trailing zeros that a saved and reloaded fight would show, without writing the whole fight.
  std::string text;
  writeSeries(text, points, field);
  // Without the quotes: the series' characters need no escapes.
  return decodeSeries(std::string_view(text).substr(1, text.size() - 2), seconds);
}

std::optional<JsonValue> parseJson(std::string_view text) {
  return Parser(text).parseDocument();
}

std::optional<FightSummary> fightSummaryFromJson(const JsonValue& value) {
  FightSummary summary;
  if (!readSummary(value, summary)) return std::nullopt;
  return summary;
}

std::optional<StoredFight> storedFightFromJson(const JsonValue& value) {
  StoredFight fight;
  if (!readStored(value, fight)) return std::nullopt;
  return fight;
}

std::optional<FightSummary> fightSummaryFromJson(std::string_view text) {
  std::optional<JsonValue> value = parseJson(text);
  if (!value) return std::nullopt;
  return fightSummaryFromJson(*value);
}

std::optional<StoredFight> storedFightFromJson(std::string_view text) {
  std::optional<JsonValue> value = parseJson(text);
  if (!value) return std::nullopt;
  return storedFightFromJson(*value);
}

std::optional<std::vector<StoredFight>> storedFightsFromJson(std::string_view text) {
  std::optional<JsonValue> value = parseJson(text);
  // One fight that cannot be read refuses the whole list, so a caller does not get a shortened
  // list without notice.
  if (!value || value->type != Type::Array) return std::nullopt;
  std::vector<StoredFight> fights;
  fights.reserve(value->items.size());
  for (const JsonValue& item : value->items) {
    std::optional<StoredFight> fight = storedFightFromJson(item);
    if (!fight) return std::nullopt;
    fights.push_back(std::move(*fight));
  }
  return fights;
}

}  // namespace kezo
