/*
 * Builds the text of a made-up combat log: six roster characters fight one boss, with the same
 * options giving the same text. streamDemoLog drives it all, and generateDemoLog and
 * generateDemoPlayback merely collect the lines it hands to their sinks. LineWriter prepares the
 * parts of a line that stay the same, while fightSecond draws one second's numbers and queues
 * timed lines, which are then sorted and emitted. The fight is computed twice from one seed, first
 * without writing, so both passes must make exactly the same draws in the same order.
 */
#include "kezo/demo.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>
#include <vector>

#include "kezo/format.h"
#include "kezo/json.h"
#include "number_text.h"

namespace kezo {

namespace {

// The length of each list scales the ability draw in fightSecond: a draw of 0.6 picks index 2 of
// four names but index 3 of five. Adding a name therefore changes the log of a given seed.
constexpr std::string_view VEXA_ABILITIES[] = {"Pulse Lance", "Arc Barrage", "Ion Spiral",
                                               "Overcharge Burst"};
constexpr std::string_view TARRIK_ABILITIES[] = {"Twin Edge", "Riven Strike", "Ember Cut"};
constexpr std::string_view OONA_ABILITIES[] = {"Shard Volley", "Static Coil", "Rift Shot"};
constexpr std::string_view DAX_ABILITIES[] = {"Bulwark Slam", "Guard Pulse"};
constexpr std::string_view MIRA_ABILITIES[] = {"Mending Field", "Quick Patch", "Kolto Wave"};
constexpr std::string_view SEFI_ABILITIES[] = {"Renewal Pulse", "Triage Beam"};

constexpr std::string_view DAMAGE_EFFECT =
    "[ApplyEffect {836045448945477}: Damage {836045448945501}]";
constexpr std::string_view HEAL_EFFECT = "[ApplyEffect {836045448945477}: Heal {836045448945500}]";
// Ends inside an open bracket on purpose: LineWriter::player and LineWriter::boss write
// "health/maximum)" straight after it.
constexpr std::string_view POSITION = "|(0.00,0.00,0.00,0.00)|(";
constexpr double PLAYER_MAX_HP = 400000;
// The health shown for a player unless the caller passes another; it is a fixed figure, so blows
// and heals in the log do not move it.
constexpr double PLAYER_HP = 380000;
constexpr int64_t DAY_MS = 86400000;

void appendInteger(std::string& out, int64_t value) {
  out += formatPlainInteger(value);
}

// Integral values as plain digits (every number the demo computes is rounded); a fractional boss
// health given by the caller as JavaScript would write it.
void appendNumber(std::string& out, double value) {
  // JavaScript writes whole numbers in plain digits below 1e21 and with an exponent from there on,
  // hence the bound.
  if (value == std::floor(value) && std::fabs(value) < 1e21) {
    out += formatPlainInteger(value);
  } else {
    appendJsonNumber(out, value);
  }
}

// Threat figures: one decimal, nearest to the exact binary value, halves away from zero.
void appendOneDecimal(std::string& out, double value) {
  out += formatFixed(value, 1);
}

// Needs a value from 0 to 99; anything else would give characters that are not digits.
void appendTwoDigits(std::string& out, int64_t value) {
  out += static_cast<char>('0' + value / 10);
  out += static_cast<char>('0' + value % 10);
}

// Decodes one code point at text[i], advancing i; malformed input yields U+FFFD for one byte.
uint32_t nextCodePoint(std::string_view text, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  size_t length = 0;
  uint32_t code = 0;
  uint32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1Fu, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0Fu, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07u, minimum = 0x10000;
  }
  // Catches a stray continuation byte or an impossible lead byte (length still 0) and a sequence
  // cut off by the end of the text, before any byte past the end is read.
  if (length == 0 || i + length > text.size()) {
    ++i;
    return 0xFFFD;
  }
  for (size_t k = 1; k < length; ++k) {
    // Only the lead byte is consumed on failure, so the byte that broke the sequence is decoded
    // afresh by the next call.
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    code = (code << 6) | (byte(i + k) & 0x3Fu);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += length;
  return code;
}

// A number given as a clock part: surrounding white space ignored, empty text is 0, anything
// that is not wholly a finite number counts as 0.
double readClockPart(std::string_view part) {
  while (!part.empty() && std::isspace(static_cast<unsigned char>(part.front()))) {
    part.remove_prefix(1);
  }
  while (!part.empty() && std::isspace(static_cast<unsigned char>(part.back()))) {
    part.remove_suffix(1);
  }
  if (part.empty()) return 0;
  std::optional<double> value = detail::readDouble(part);
  return value && std::isfinite(*value) ? *value : 0;
}

// Reads up to three parts as hours, minutes and seconds; missing ones are 0 and text after a third
// colon is ignored. "19:30" gives ((19 * 60 + 30) * 60 + 0) * 1000 = 70,200,000. Parts are not
// range-checked: "90" is 90 hours, which formatClock later wraps to 18:00.
double clockToMs(std::string_view clock) {
  double parts[3] = {0, 0, 0};
  for (double& part : parts) {
    size_t colon = clock.find(':');
    part = readClockPart(clock.substr(0, colon));
    // Once no colon is left the rest becomes empty, so the remaining parts read as 0 instead of
    // repeating the last one.
    clock = colon == std::string_view::npos ? std::string_view() : clock.substr(colon + 1);
  }
  return ((parts[0] * 60 + parts[1]) * 60 + parts[2]) * 1000;
}

// Line times are whole ms; a fractional seconds option or clock could give a fraction, which the
// clock text has no room for.
int64_t toMs(double time) {
  return static_cast<int64_t>(std::floor(time));
}

// Formats the pieces of log lines. Names, ids and ability fields are built once in the
// constructor, since every line of a long fight reuses them. The methods append to the caller's
// string and change nothing in the writer, so the dry pass and the writing pass can share one.
class LineWriter {
 public:
  explicit LineWriter(std::string_view bossName, double bossHp)
      : bossName_(bossName),
        bossHp_(bossHp),
        bossHash_(nameHash(bossName)),
        claw_(abilityField("Riftbreaker Claw")),
        voidPulse_(abilityField("Void Pulse")),
        collapse_(abilityField("Collapse Point")) {
    for (size_t i = 0; i < DEMO_ROSTER.size(); ++i) {
      std::string_view name = DEMO_ROSTER[i].name;
      // nameHash gives 15 digits; dropping the first two and putting "69" before the other 13
      // makes a 15-digit id again, distinct in its leading digits from the boss and ability ids,
      // which start with 90.
      playerPrefix_[i] =
          "@" + std::string(name) + "#69" + nameHash(name).substr(2) + std::string(POSITION);
      for (std::string_view ability : DEMO_ROSTER[i].abilities) {
        abilities_[i].push_back(abilityField(ability));
      }
    }
  }

  static std::string abilityField(std::string_view name) {
    return std::string(name) + " {" + nameHash(name) + "}";
  }

  void player(std::string& out, size_t index, double health = PLAYER_HP) const {
    out += playerPrefix_[index];
    appendNumber(out, health);
    out += '/';
    appendNumber(out, PLAYER_MAX_HP);
    out += ')';
  }

  // The running health can fall below zero when the group deals more than the boss has, so it is
  // rounded and held at 0 here; the maximum is written as the caller gave it.
  void boss(std::string& out, double health) const {
    out += bossName_;
    out += " {";
    out += bossHash_;
    out += "}:4001";
    out += POSITION;
    appendNumber(out, std::max(roundHalfUp(health), 0.0));
    out += '/';
    appendNumber(out, bossHp_);
    out += ')';
  }

  // "[time] [source] [target] [ability] ": the head of every line. Sources and targets differ in
  // kind (a player, the boss with its health, nobody), so each is given as a writer of itself.
  template <typename Source, typename Target>
  static void head(std::string& out, int64_t time, const Source& source, const Target& target,
                   std::string_view ability = {}) {
    // The writers append in place between the brackets, so a source or target that writes nothing,
    // like an omitted ability, leaves an empty "[]".
    out += '[';
    out += formatClock(time);
    out += "] [";
    source(out);
    out += "] [";
    target(out);
    out += "] [";
    out += ability;
    out += "] ";
  }

  // The returned writer copies the index and health but points back to this object, so it must be
  // used while the LineWriter is alive.
  auto playerAt(size_t index, double health = PLAYER_HP) const {
    return [this, index, health](std::string& out) { player(out, index, health); };
  }
  auto bossAt(double health) const {
    return [this, health](std::string& out) { boss(out, health); };
  }
  static void nobody(std::string& /*out*/) {}

  const std::string& ability(size_t character, size_t index) const {
    return abilities_[character][index];
  }
  const std::string& claw() const { return claw_; }
  const std::string& voidPulse() const { return voidPulse_; }
  const std::string& collapse() const { return collapse_; }

 private:
  // A view, not a copy: the name given to the constructor must outlive the writer. streamDemoLog
  // declares its string before the writer for this.
  std::string_view bossName_;
  double bossHp_;
  std::string bossHash_;
  std::string claw_;
  std::string voidPulse_;
  std::string collapse_;
  std::array<std::string, 6> playerPrefix_;
  std::array<std::vector<std::string>, 6> abilities_;
};

// These are places in DEMO_ROSTER: the tank takes the boss's claw every second and the doomed
// character gets the death lines. Reordering the roster means changing them too.
constexpr size_t TANK = 3;
constexpr size_t DOOMED = 2;  // Oona Fel

// A finished line without its newline, kept with its time so that a second's lines can be sorted
// before they are emitted.
struct TimedLine {
  int64_t time;
  std::string text;
};

// Second o of the fight: every number is drawn and the boss loses health; the lines are written
// only when there is somewhere to put them.
void fightSecond(const LineWriter& writer, double o, double seconds, double start,
                 DemoRandom& random, double& bossHealth, std::vector<TimedLine>* lines) {
  // Every draw goes through here, and each must happen before the test of lines for null. A draw
  // made on one side of that test only would shift all later numbers, and the dry pass would then
  // end with another boss health than the written fight.
  auto r = [&random] { return random.next(); };
  // Output swings slowly by up to 35% either way and gains a further 0.25 in the last 30% of the
  // fight.
  double factor = 1 + 0.35 * std::sin(o / 14) + (o > 0.7 * seconds ? 0.25 : 0);
  double second = start + o * 1000;
  for (size_t c = 0; c < DEMO_ROSTER.size(); ++c) {
    const DemoCharacter& character = DEMO_ROSTER[c];
    double count = static_cast<double>(character.abilities.size());
    double hits = character.role == "heal" ? 1 : 2;
    for (int hit = 0; hit < static_cast<int>(hits); ++hit) {
      // Draws lie in [0, 1), so the floor is 0 to 999 and the line stays within its own second,
      // which the sorting in streamDemoLog relies on. For the same reason the ability index stays
      // below count.
      double time = second + std::floor(r() * 1000);
      auto ability = static_cast<size_t>(std::floor(r() * count));
      bool crit = r() < 0.3;
      TimedLine line{toMs(time), {}};
      std::string& text = line.text;
      // About 4% of attacks are dodged: no amount is drawn and the boss loses nothing. Both passes
      // leave at this point with four draws made.
      if (r() < 0.04) {
        if (lines == nullptr) continue;
        LineWriter::head(text, line.time, writer.playerAt(c), writer.bossAt(bossHealth),
                         writer.ability(c, ability));
        text += DAMAGE_EFFECT;
        text += " (0 -dodge {836045448945505})";
        lines->push_back(std::move(line));
        continue;
      }
      // The character's dps is shared among its hits, then varied from 70% to just under 130%. For
      // 14500 dps, two hits, factor 1 and a draw of 0.5 the base is 7250, and a critical hit makes
      // it 11600.
      double base = character.dps / hits * factor * (0.7 + r() * 0.6);
      double amount = roundHalfUp(crit ? base * 1.6 : base);
      // Subtracted before the line is written, so the line shows the boss's health after the blow.
      bossHealth -= amount;
      if (lines == nullptr) continue;
      LineWriter::head(text, line.time, writer.playerAt(c), writer.bossAt(bossHealth),
                       writer.ability(c, ability));
      text += DAMAGE_EFFECT;
      text += " (";
      appendNumber(text, amount);
      if (crit) text += '*';
      text += " energy {836045448940874}) <";
      appendOneDecimal(text, character.role == "tank" ? amount * 2.5 : amount);
      text += '>';
      lines->push_back(std::move(line));
    }
    // Healers reach this after their attack above, choosing from the same ability list. The
    // effective amount is 75% to 100% of the raw one, and threat follows the effective part.
    if (character.hps) {
      double time = second + std::floor(r() * 1000);
      auto ability = static_cast<size_t>(std::floor(r() * count));
      auto target = static_cast<size_t>(std::floor(r() * 6));
      bool crit = r() < 0.25;
      double raw = roundHalfUp(*character.hps * (0.8 + r() * 0.5) * (crit ? 1.5 : 1));
      double effective = roundHalfUp(raw * (0.75 + r() * 0.25));
      if (lines == nullptr) continue;
      TimedLine line{toMs(time), {}};
      std::string& text = line.text;
      LineWriter::head(text, line.time, writer.playerAt(c), writer.playerAt(target),
                       writer.ability(c, ability));
      text += HEAL_EFFECT;
      text += " (";
      appendNumber(text, raw);
      if (crit) text += '*';
      text += " ~";
      appendNumber(text, effective);
      text += ") <";
      appendOneDecimal(text, effective * 0.45);
      text += '>';
      lines->push_back(std::move(line));
    }
  }

  double clawTime = second + 500;
  // Drawn even when nothing is written, to keep the passes in step. A blow of 10000 is logged as
  // 10000 with 8000 effective and 2000 absorbed.
  double h = roundHalfUp(9000 + r() * 6000);
  if (lines != nullptr) {
    TimedLine claw{toMs(clawTime), {}};
    LineWriter::head(claw.text, claw.time, writer.bossAt(bossHealth), writer.playerAt(TANK),
                     writer.claw());
    claw.text += DAMAGE_EFFECT;
    claw.text += " (";
    appendNumber(claw.text, h);
    claw.text += " ~";
    appendNumber(claw.text, roundHalfUp(h * 0.8));
    claw.text += " kinetic {836045448940873} -shield {836045448945509} (";
    appendNumber(claw.text, roundHalfUp(h * 0.2));
    claw.text += " absorbed {836045448945511}))";
    lines->push_back(std::move(claw));
  }

  // Hits the whole roster in seconds 4, 13, 22 and so on, 620 ms into the second.
  if (std::fmod(o, 9) == 4) {
    for (size_t c = 0; c < DEMO_ROSTER.size(); ++c) {
      double amount = roundHalfUp(5200 + r() * 1800);
      if (lines == nullptr) continue;
      TimedLine pulse{toMs(clawTime + 120), {}};
      LineWriter::head(pulse.text, pulse.time, writer.bossAt(bossHealth), writer.playerAt(c),
                       writer.voidPulse());
      pulse.text += DAMAGE_EFFECT;
      pulse.text += " (";
      appendNumber(pulse.text, amount);
      pulse.text += " internal {836045448940876})";
      lines->push_back(std::move(pulse));
    }
  }
}

// The doomed character's killing blow and death, in second deathSecond of the fight.
void deathLines(const LineWriter& writer, double start, double deathSecond, double bossHealth,
                std::vector<TimedLine>& lines) {
  double death = start + deathSecond * 1000 + 300;
  // One millisecond before the death, so that sorting puts the blow first.
  TimedLine blow{toMs(death - 1), {}};
  LineWriter::head(blow.text, blow.time, writer.bossAt(bossHealth), writer.playerAt(DOOMED, 0),
                   writer.collapse());
  blow.text += DAMAGE_EFFECT;
  blow.text += " (95000 internal {836045448940876})";
  lines.push_back(std::move(blow));

  TimedLine fall{toMs(death), {}};
  LineWriter::head(fall.text, fall.time, writer.bossAt(bossHealth), writer.playerAt(DOOMED, 0));
  fall.text += "[Event {836045448945472}: Death {836045448945493}]";
  lines.push_back(std::move(fall));
}

}  // namespace

// Columns are name, role, abilities, dps and optional hps. The role decides the number of attacks
// and the threat factor, while a present hps adds a heal each second. The order matters: draws
// follow it, and TANK, DOOMED and the framing lines refer to places in it. LineWriter's arrays and
// the heal target draw also assume six entries.
const std::array<DemoCharacter, 6> DEMO_ROSTER = {{
    {"Vexa Morn", "dps", VEXA_ABILITIES, 14500, std::nullopt},
    {"Tarrik Sol", "dps", TARRIK_ABILITIES, 13800, std::nullopt},
    {"Oona Fel", "dps", OONA_ABILITIES, 12900, std::nullopt},
    {"Dax Kerrin", "tank", DAX_ABILITIES, 6200, std::nullopt},
    {"Mira Quell", "heal", MIRA_ABILITIES, 1500, 11500},
    {"Sefi Dorne", "heal", SEFI_ABILITIES, 1200, 10200},
}};

// Reduces the seed to 32 bits modulo 2^32, so -1 becomes 4294967295. The fraction is dropped, and
// a seed that is not finite counts as 0.
DemoRandom::DemoRandom(double seed) : state_(0) {
  if (std::isfinite(seed)) {
    double wrapped = std::fmod(std::trunc(seed), 4294967296.0);
    if (wrapped < 0) wrapped += 4294967296.0;
    state_ = static_cast<uint32_t>(wrapped);
  }
  // Shifts and exclusive-ors of zero give zero, so a state of 0 would make every draw 0.
  if (state_ == 0) state_ = 1;
}

// A 32-bit xorshift step, then the last five decimal digits as a fraction from 0 to 0.99999. State
// 1 becomes 270369 and returns 0.70369.
double DemoRandom::next() {
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return static_cast<double>(state_ % 100000u) / 100000;
}

// A stable made-up id for a name: equal names give equal ids. For "8m", 7 * 31 + 56 = 273, then
// 273 * 31 + 109 = 8572, giving 900000000008572. The remainder stays below 1000000007, so the
// result has 15 digits and the product cannot overflow.
std::string nameHash(std::string_view text) {
  uint64_t h = 7;
  size_t i = 0;
  while (i < text.size()) {
    uint32_t code = nextCodePoint(text, i);
    // A code point beyond U+FFFF counts as its leading UTF-16 surrogate: U+1F600 is hashed as
    // 0xD83D.
    if (code >= 0x10000) code = 0xD800 + ((code - 0x10000) >> 10);
    h = (h * 31 + code) % 1000000007u;
  }
  std::string out;
  appendInteger(out, static_cast<int64_t>(900000000000000 + h));
  return out;
}

std::string formatClock(int64_t ms) {
  // The remainder of a negative time is negative, so a day is added and the remainder taken again:
  // -60000, a minute before midnight, becomes 23:59:00.000.
  int64_t d = ((ms % DAY_MS) + DAY_MS) % DAY_MS;
  std::string out;
  out.reserve(12);
  appendTwoDigits(out, d / 3600000);
  out += ':';
  appendTwoDigits(out, d % 3600000 / 60000);
  out += ':';
  appendTwoDigits(out, d % 60000 / 1000);
  out += '.';
  int64_t millis = d % 1000;
  out += static_cast<char>('0' + millis / 100);
  appendTwoDigits(out, millis % 100);
  return out;
}

std::string generateDemoLog(const DemoOptions& options) {
  std::string text;
  streamDemoLog(options, [&](std::string_view line, int64_t) {
    text += line;
    return true;
  });
  return text;
}

// Gives one due time per line, in the order of the lines in the text.
DemoPlayback generateDemoPlayback(const DemoOptions& options) {
  DemoPlayback playback;
  streamDemoLog(options, [&](std::string_view line, int64_t dueMs) {
    playback.text += line;
    playback.dueMs.push_back(dueMs);
    return true;
  });
  return playback;
}

// Emits the lead-in lines, the fight second by second, then the end of combat. The sink gets each
// line with its newline and its delay from the start of the fight, and returns false to stop.
void streamDemoLog(const DemoOptions& options, const DemoLineSink& onLine) {
  DemoRandom random(options.seed.value_or(DEMO_DEFAULT_SEED));
  double seconds = options.seconds.value_or(DEMO_DEFAULT_SECONDS);
  if (!std::isfinite(seconds)) seconds = DEMO_DEFAULT_SECONDS;
  std::string bossName = options.bossName.value_or(std::string(DEMO_DEFAULT_BOSS_NAME));
  double bossHp = options.bossHp.value_or(DEMO_DEFAULT_BOSS_HP);
  if (!std::isfinite(bossHp)) bossHp = DEMO_DEFAULT_BOSS_HP;
  double start = clockToMs(options.startClock.value_or(std::string(DEMO_DEFAULT_START_CLOCK)));

  LineWriter writer(bossName, bossHp);
  std::string out;
  bool stopped = false;
  // Takes the line waiting in out and leaves out empty for the next one, which the callers that
  // append to it depend on. The sink's view points into out, so a sink must copy what it keeps.
  // Lines from before the fight are due at 0, not at a negative time.
  auto emit = [&](int64_t time) {
    out += '\n';
    if (!stopped) stopped = !onLine(out, std::max<int64_t>(0, time - toMs(start)));
    out.clear();
  };

  auto framingLine = [&](double time, std::string_view effect, double health) {
    LineWriter::head(out, toMs(time), writer.playerAt(0, health), LineWriter::nobody);
    out += effect;
    emit(toMs(time));
  };
  framingLine(start - 60000,
              "[AreaEntered {836045448953664}: Hollow Spire {" + nameHash("Hollow Spire") +
                  "} 8 Player Master {" + nameHash("8m") + "}]",
              PLAYER_MAX_HP);
  framingLine(start - 59990,
              "[DisciplineChanged {836045448953665}: Gunner Class {" + nameHash("Gunner") +
                  "}/Arc Discipline {" + nameHash("Arc") + "}]",
              PLAYER_MAX_HP);
  framingLine(start, "[Event {836045448945472}: EnterCombat {836045489733632}]", PLAYER_MAX_HP);

  // The boss's health at the end is written into the death lines, which come in the middle:
  // a first pass draws the same numbers without writing to learn it.
  double finalBossHealth = bossHp;
  {
    // Must start from the same seed and the same boss health as the pass below.
    DemoRandom dry(options.seed.value_or(DEMO_DEFAULT_SEED));
    for (double o = 0; o < seconds; ++o) {
      fightSecond(writer, o, seconds, start, dry, finalBossHealth, nullptr);
    }
  }

  // Every line of a second falls within that second, so sorting one second's lines at a time
  // gives the order of sorting them all, and a long fight needs the memory of one second.
  std::vector<TimedLine> lines;
  auto flush = [&] {
    // Stable, so lines of the same millisecond keep the order in which fightSecond queued them.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const TimedLine& a, const TimedLine& b) { return a.time < b.time; });
    for (TimedLine& line : lines) {
      out = std::move(line.text);
      emit(line.time);
    }
    lines.clear();
  };
  // For a fight of 50 seconds this is second 31.
  double deathSecond = std::floor(seconds * 0.62);
  double bossHealth = bossHp;
  bool deathWritten = false;
  for (double o = 0; o < seconds; ++o) {
    fightSecond(writer, o, seconds, start, random, bossHealth, &lines);
    // The killing blow and the death follow the lines of their second that share their time.
    if (o == deathSecond) {
      deathLines(writer, start, deathSecond, finalBossHealth, lines);
      deathWritten = true;
    }
    flush();
    if (stopped) return;
  }
  // Reached with nothing written only when seconds is zero or negative and the loop never ran; for
  // a positive length, 62% of it rounded down is one of the seconds visited.
  if (!deathWritten) deathLines(writer, start, deathSecond, finalBossHealth, lines);
  flush();

  LineWriter::head(out, toMs(start + seconds * 1000 + 800), writer.playerAt(0), LineWriter::nobody);
  out += "[Event {836045448945472}: ExitCombat {836045489733633}]";
  emit(toMs(start + seconds * 1000 + 800));
}

}  // namespace kezo
