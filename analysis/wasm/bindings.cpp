// extern "C" face of the analysis core for the pages (ui/analysis wraps it in typed TypeScript).
//
// Strings go in as UTF-8 (pointer, length) in module memory that the caller owns. Text results
// are left in one result string: the function returns its address (0 for "nothing") and
// kz_out_len() its length, valid until the next call that produces text. Structured results are
// JSON written by the core's own writer.
//
// Session callbacks reach JavaScript synchronously through kz_js_session_event, which reports
// whether the JavaScript callback threw. After a failed callback the binding asks the session to
// stop at the end of that line (stopAfterLine); the session keeps the lines that follow for the
// next call, and the caller rethrows. The core has no exceptions to unwind with, so the line
// during which the callback failed is always handled to its end (its later callbacks included).
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kezo/demo.h"
#include "kezo/exports.h"
#include "kezo/format.h"
#include "kezo/json.h"
#include "kezo/parser.h"
#include "kezo/session.h"
#include "kezo/summary.h"
#include "kezo/utf8.h"

// kind: 1 fight start, 2 fight end, 3 area. Returns 1 when the JavaScript callback threw.
EM_JS(int, kz_js_session_event,
      (int sessionId, int kind, double fightId, const char* text, size_t length),
      { return Module["kzSessionEvent"](sessionId, kind, fightId, text, length); });

// One piece of a large text result, handed over while the core writes the rest.
EM_JS(void, kz_js_piece, (const char* text, size_t length), { Module["kzPiece"](text, length); });

namespace {

// A stored fight's text reaches the page in pieces of this size: a crowd's 100 MB then never
// sits whole (nor in the doubling buffers of a growing string) in module memory, which never
// shrinks again.
constexpr std::size_t STORED_PIECE_BYTES = std::size_t{1} << 20;

std::string g_out;

const char* out(std::string text) {
  g_out = std::move(text);
  return g_out.c_str();
}

std::string_view view(const char* data, size_t length) {
  return length == 0 ? std::string_view() : std::string_view(data, length);
}

std::optional<int64_t> midnightArg(int hasMidnight, double midnight) {
  if (!hasMidnight || !std::isfinite(midnight)) return std::nullopt;
  return static_cast<int64_t>(midnight);
}

struct SessionBox {
  SessionBox(int jsId, bool callbacks) : id(jsId), withEvents(callbacks), session(makeEvents()) {}

  kezo::SessionEvents makeEvents() {
    if (!withEvents) return {};
    kezo::SessionEvents events;
    events.onFightStart = [this](const kezo::Fight& fight) { raise(1, fight.id, {}); };
    events.onFightEnd = [this](const kezo::Fight& fight) { raise(2, fight.id, {}); };
    events.onArea = [this](const std::string& area) { raise(3, 0, area); };
    return events;
  }

  void raise(int kind, int64_t fightId, std::string_view text) {
    if (kz_js_session_event(id, kind, static_cast<double>(fightId), text.data(), text.size())) {
      failed = true;
      session.stopAfterLine();
    }
  }

  // Hands text to the core after the text held back. After a failed callback the session keeps
  // the lines it did not handle, ahead of whatever it is given next.
  void feed(std::string_view text) {
    if (pending.empty()) {
      session.feed(text);
      return;
    }
    std::string joined = std::move(pending);
    pending.clear();
    joined.append(text);
    session.feed(joined);
  }

  void feedPending() {
    if (pending.empty()) return;
    std::string held;
    held.swap(pending);
    session.feed(held);
  }

  const int id;
  const bool withEvents;
  kezo::CombatLogSession session;
  std::string pending;  // text held by the caller, not yet handed to the core
  bool failed = false;  // a callback threw during the current operation
};

// Clears the failure flag at the start of an operation and reports it at the end.
int finishOp(SessionBox* box) {
  int status = box->failed ? 1 : 0;
  box->failed = false;
  return status;
}

double g_info[8];
std::vector<double> g_numbers;
std::vector<kezo::SummaryRow> g_rows;  // reused by kz_rank_metric
std::vector<double> g_demoDue;

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE size_t kz_out_len() {
  return g_out.size();
}

// ---- Session ---------------------------------------------------------------------------------

EMSCRIPTEN_KEEPALIVE SessionBox* kz_session_new(int jsId, int withEvents) {
  return new SessionBox(jsId, withEvents != 0);
}

EMSCRIPTEN_KEEPALIVE void kz_session_free(SessionBox* box) {
  delete box;
}

// 0 when every line was handled (a partial last line waits in the core), 1 when a callback threw.
EMSCRIPTEN_KEEPALIVE int kz_session_feed(SessionBox* box, const char* data, size_t length) {
  box->feed(view(data, length));
  return finishOp(box);
}

// feed() of a piece of a log file as read_from cuts it, given as the file's bytes: they become
// text by read_from's rule, so the page need not decode them and encode them again.
EMSCRIPTEN_KEEPALIVE int kz_session_feed_bytes(SessionBox* box, const char* data, size_t length) {
  std::string scratch;
  box->feed(kezo::decodeLogTextInto(view(data, length), scratch));
  return finishOp(box);
}

// Keeps text to be handled before whatever comes next, without handling it now.
EMSCRIPTEN_KEEPALIVE void kz_session_hold(SessionBox* box, const char* data, size_t length) {
  box->pending.append(view(data, length));
}

EMSCRIPTEN_KEEPALIVE int kz_session_flush(SessionBox* box) {
  box->feedPending();
  if (!box->failed) box->session.flush();
  return finishOp(box);
}

// flush(), then closing the open fight; stops after a failed callback as feed does.
EMSCRIPTEN_KEEPALIVE int kz_session_finish(SessionBox* box) {
  box->feedPending();
  if (!box->failed) box->session.flush();
  if (!box->failed) box->session.closeOpenFight();
  return finishOp(box);
}

EMSCRIPTEN_KEEPALIVE int kz_session_close_if_idle(SessionBox* box, double now) {
  box->session.closeIfIdle(static_cast<int64_t>(now));
  return finishOp(box);
}

EMSCRIPTEN_KEEPALIVE int kz_session_close_open_fight(SessionBox* box) {
  box->session.closeOpenFight();
  return finishOp(box);
}

// now, linesRead, linesSkipped, current fight id (0: none), fight count.
EMSCRIPTEN_KEEPALIVE const double* kz_session_info(SessionBox* box) {
  const kezo::CombatLogSession& s = box->session;
  g_info[0] = static_cast<double>(s.now());
  g_info[1] = static_cast<double>(s.linesRead());
  g_info[2] = static_cast<double>(s.linesSkipped());
  g_info[3] = s.current() ? static_cast<double>(s.current()->id) : 0;
  g_info[4] = static_cast<double>(s.fights().size());
  return g_info;
}

// which: 0 owner, 1 area, 2 discipline. 0 when absent.
EMSCRIPTEN_KEEPALIVE const char* kz_session_text(SessionBox* box, int which) {
  const kezo::CombatLogSession& s = box->session;
  const std::optional<std::string>& value = which == 0   ? s.owner()
                                            : which == 1 ? s.area()
                                                         : s.discipline();
  return value ? out(*value) : nullptr;
}

EMSCRIPTEN_KEEPALIVE double kz_session_fight_id(SessionBox* box, size_t index) {
  const kezo::Fight* fight = box->session.fightAt(index);
  return fight ? static_cast<double>(fight->id) : 0;
}

// found (0/1), start, end, lastActivity, ended (0/1), actor count, has area (0/1).
EMSCRIPTEN_KEEPALIVE const double* kz_fight_info(SessionBox* box, double id) {
  const kezo::Fight* fight = box->session.fightById(static_cast<int64_t>(id));
  g_info[0] = fight ? 1 : 0;
  if (fight) {
    g_info[1] = static_cast<double>(fight->start);
    g_info[2] = static_cast<double>(fight->end);
    g_info[3] = static_cast<double>(fight->lastActivity);
    g_info[4] = fight->ended ? 1 : 0;
    g_info[5] = static_cast<double>(fight->actors.size());
    g_info[6] = fight->area ? 1 : 0;
  }
  return g_info;
}

// which: 0 owner, 1 area. 0 when the fight is gone or the text absent.
EMSCRIPTEN_KEEPALIVE const char* kz_fight_text(SessionBox* box, double id, int which) {
  const kezo::Fight* fight = box->session.fightById(static_cast<int64_t>(id));
  if (!fight) return nullptr;
  if (which == 0) return out(fight->owner);
  return fight->area ? out(*fight->area) : nullptr;
}

// The fight's stored form as JSON, handed to kz_js_piece in consecutive pieces; 0 when the
// session has no such fight (it was dropped).
EMSCRIPTEN_KEEPALIVE int kz_fight_to_stored(SessionBox* box, double id, int hasMidnight,
                                            double midnight, const char* source,
                                            size_t sourceLength, int hasSource) {
  const kezo::Fight* fight = box->session.fightById(static_cast<int64_t>(id));
  if (!fight) return 0;
  std::optional<std::string> src;
  if (hasSource) src = std::string(view(source, sourceLength));
  kezo::storedFightToJsonPieces(
      kezo::toStored(box->session, *fight, midnightArg(hasMidnight, midnight), std::move(src)),
      STORED_PIECE_BYTES, [](std::string_view piece) { kz_js_piece(piece.data(), piece.size()); });
  return 1;
}

// The summary (stored 0) or stored form (1) of a fight the session dropped because it closed
// without actors, from what its handle last read: start, last activity, owner and area.
EMSCRIPTEN_KEEPALIVE const char* kz_dropped_fight(int stored, double start, double lastActivity,
                                                  const char* owner, size_t ownerLength,
                                                  int hasArea, const char* area, size_t areaLength,
                                                  int hasMidnight, double midnight, int hasSource,
                                                  const char* source, size_t sourceLength) {
  kezo::Fight fight;
  fight.start = static_cast<int64_t>(start);
  fight.end = static_cast<int64_t>(lastActivity);
  fight.lastActivity = static_cast<int64_t>(lastActivity);
  fight.ended = true;
  fight.owner = std::string(view(owner, ownerLength));
  if (hasArea) fight.area = std::string(view(area, areaLength));
  std::optional<int64_t> base = midnightArg(hasMidnight, midnight);
  if (!stored) return out(kezo::summaryToJson(kezo::summarize(fight, base)));
  std::optional<std::string> src;
  if (hasSource) src = std::string(view(source, sourceLength));
  return out(kezo::storedFightToJson(kezo::toStored(fight, base, std::move(src))));
}

EMSCRIPTEN_KEEPALIVE const char* kz_fight_summarize(SessionBox* box, double id, int hasMidnight,
                                                    double midnight) {
  const kezo::Fight* fight = box->session.fightById(static_cast<int64_t>(id));
  if (!fight) return nullptr;
  return out(kezo::summaryToJson(
      kezo::summarize(box->session, *fight, midnightArg(hasMidnight, midnight))));
}

// ---- One actor's detail -------------------------------------------------------------------------

// kz_fight_to_stored without each actor's abilities, seconds and targets: the page keeps the
// session and asks for one actor's with kz_fight_actor_detail and kz_fight_actor_seconds.
EMSCRIPTEN_KEEPALIVE int kz_fight_to_shown(SessionBox* box, double id, int hasMidnight,
                                           double midnight, const char* source, size_t sourceLength,
                                           int hasSource) {
  const kezo::Fight* fight = box->session.fightById(static_cast<int64_t>(id));
  if (!fight) return 0;
  std::optional<std::string> src;
  if (hasSource) src = std::string(view(source, sourceLength));
  kezo::storedFightToJsonPieces(
      kezo::toShown(box->session, *fight, midnightArg(hasMidnight, midnight), std::move(src)),
      STORED_PIECE_BYTES, [](std::string_view piece) { kz_js_piece(piece.data(), piece.size()); });
  return 1;
}

// The actor's abilities and targets as JSON (kezo::actorDetailToJson); null for no such fight or
// actor.
EMSCRIPTEN_KEEPALIVE const char* kz_fight_actor_detail(SessionBox* box, double id, const char* key,
                                                       size_t keyLength) {
  const kezo::Fight* fight = box->session.fightById(static_cast<int64_t>(id));
  if (!fight) return nullptr;
  std::optional<kezo::ActorDetail> detail = kezo::actorDetail(*fight, view(key, keyLength));
  return detail ? out(kezo::actorDetailToJson(*detail)) : nullptr;
}

// The actor's seconds as its stored form reads them back: n, then n damage, n healing and n taken
// values, n the fight's timeline's length or more; null for no such fight or actor, or one that
// never did anything.
EMSCRIPTEN_KEEPALIVE const double* kz_fight_actor_seconds(SessionBox* box, double id,
                                                          const char* key, size_t keyLength) {
  const kezo::Fight* fight = box->session.fightById(static_cast<int64_t>(id));
  if (!fight) return nullptr;
  const kezo::ActorStats* actor = fight->actors.find(view(key, keyLength));
  if (!actor || !actor->timeline.anyActivity()) return nullptr;
  const size_t seconds = fight->timeline.size();
  const kezo::ActorSeconds points = actor->timeline.trimmed();
  std::vector<double> series[3] = {kezo::storedSeries(points, &kezo::ActorPoint::damage, seconds),
                                   kezo::storedSeries(points, &kezo::ActorPoint::healing, seconds),
                                   kezo::storedSeries(points, &kezo::ActorPoint::taken, seconds)};
  size_t n = seconds;
  for (const std::vector<double>& values : series) n = std::max(n, values.size());
  g_numbers.assign(1 + 3 * n, 0.0);
  g_numbers[0] = static_cast<double>(n);
  for (size_t k = 0; k < 3; ++k) {
    std::copy(series[k].begin(), series[k].end(), g_numbers.begin() + 1 + k * n);
  }
  return g_numbers.data();
}

// One stored series text (kezo::decodeSeries) for a fight of `seconds` seconds: the count, then
// the values.
EMSCRIPTEN_KEEPALIVE const double* kz_decode_series(const char* text, size_t length,
                                                    double seconds) {
  // The page passes its timeline's length; anything else reads as a fight of no seconds.
  const size_t n = seconds > 0 && seconds < 9e15 ? static_cast<size_t>(seconds) : 0;
  std::vector<double> values = kezo::decodeSeries(view(text, length), n);
  g_numbers.assign(1, static_cast<double>(values.size()));
  g_numbers.insert(g_numbers.end(), values.begin(), values.end());
  return g_numbers.data();
}

// ---- Ranking -----------------------------------------------------------------------------------

// Ranks rows given as numbers, RANKED_FIELDS per row in the order damage, dps, healing, hps, taken,
// dtps, threat, tps, so a render needs no summary written out and read back. Returns the entry
// count, the sum, then (row index, total, rate) per entry.
EMSCRIPTEN_KEEPALIVE const double* kz_rank_metric(const double* table, size_t rowCount,
                                                  const char* metric, size_t metricLength) {
  constexpr size_t RANKED_FIELDS = 8;
  g_rows.resize(rowCount);
  for (size_t i = 0; i < rowCount; ++i) {
    const double* n = table + i * RANKED_FIELDS;
    kezo::SummaryRow& row = g_rows[i];
    row.damage = n[0], row.dps = n[1], row.healing = n[2], row.hps = n[3];
    row.taken = n[4], row.dtps = n[5], row.threat = n[6], row.tps = n[7];
  }
  kezo::MetricRanking ranking = kezo::rankMetric(g_rows, view(metric, metricLength));
  g_numbers.assign({static_cast<double>(ranking.rows.size()), ranking.sum});
  for (const kezo::RankedRow& entry : ranking.rows) {
    g_numbers.insert(g_numbers.end(), {static_cast<double>(entry.index), entry.total, entry.rate});
  }
  return g_numbers.data();
}

// ---- Summaries given as JSON -----------------------------------------------------------------

EMSCRIPTEN_KEEPALIVE const char* kz_fight_to_csv(const char* summary, size_t length) {
  std::optional<kezo::FightSummary> s = kezo::fightSummaryFromJson(view(summary, length));
  return s ? out(kezo::fightToCsv(*s)) : nullptr;
}

EMSCRIPTEN_KEEPALIVE const char* kz_chat_summary(const char* summary, size_t length, double limit) {
  std::optional<kezo::FightSummary> s = kezo::fightSummaryFromJson(view(summary, length));
  if (!s) return nullptr;
  size_t cap = limit > 0 && std::isfinite(limit) ? static_cast<size_t>(limit) : 0;
  return out(kezo::chatSummary(*s, cap));
}

EMSCRIPTEN_KEEPALIVE const char* kz_export_file_name(const char* summary, size_t length) {
  std::optional<kezo::FightSummary> s = kezo::fightSummaryFromJson(view(summary, length));
  return s ? out(kezo::exportFileName(*s)) : nullptr;
}

// pulls: (kill 0/1, durationMs) per pull. -1 for an empty list.
EMSCRIPTEN_KEEPALIVE double kz_best_pull(const double* pulls, size_t count) {
  std::vector<kezo::PullResult> list;
  list.reserve(count);
  for (size_t i = 0; i < count; ++i) list.push_back({pulls[2 * i] != 0, pulls[2 * i + 1]});
  std::optional<size_t> best = kezo::bestPull(list);
  return best ? static_cast<double>(*best) : -1;
}

EMSCRIPTEN_KEEPALIVE const char* kz_metrics() {
  std::string json = "[";
  for (const kezo::MetricInfo& m : kezo::METRICS) {
    if (json.size() > 1) json += ',';
    json += "{\"id\":";
    kezo::appendJsonString(json, m.id);
    json += ",\"label\":";
    kezo::appendJsonString(json, m.label);
    json += ",\"rate\":";
    kezo::appendJsonString(json, m.rate);
    json += '}';
  }
  json += ']';
  return out(std::move(json));
}

// ---- Small text operations -------------------------------------------------------------------

EMSCRIPTEN_KEEPALIVE const char* kz_format_number(double x) {
  return out(kezo::formatNumber(x));
}

EMSCRIPTEN_KEEPALIVE const char* kz_format_duration(double ms) {
  return out(kezo::formatDuration(ms));
}

EMSCRIPTEN_KEEPALIVE const char* kz_escape_html(const char* text, size_t length) {
  return out(kezo::escapeHtml(view(text, length)));
}

EMSCRIPTEN_KEEPALIVE const char* kz_csv_field(const char* text, size_t length) {
  return out(kezo::csvField(view(text, length)));
}

EMSCRIPTEN_KEEPALIVE const char* kz_plain_integer(double x) {
  return out(kezo::formatPlainInteger(x));
}

// -1 when the text is not a time of day.
EMSCRIPTEN_KEEPALIVE double kz_parse_timestamp(const char* text, size_t length) {
  std::optional<int64_t> t = kezo::parseTimestamp(view(text, length));
  return t ? static_cast<double>(*t) : -1;
}

// NaN when the name holds no date.
EMSCRIPTEN_KEEPALIVE double kz_log_file_midnight(const char* name, size_t length) {
  std::optional<int64_t> m = kezo::logFileMidnight(view(name, length));
  return m ? static_cast<double>(*m) : std::nan("");
}

EMSCRIPTEN_KEEPALIVE int kz_is_boss_name(const char* name, size_t length) {
  return kezo::isBossName(view(name, length)) ? 1 : 0;
}

// present: bit 0 seconds, 1 seed, 2 bossName, 3 bossHp, 4 startClock.
EMSCRIPTEN_KEEPALIVE const char* kz_generate_demo_log(int present, double seconds, double seed,
                                                      const char* bossName, size_t bossNameLength,
                                                      double bossHp, const char* startClock,
                                                      size_t startClockLength) {
  kezo::DemoOptions options;
  if (present & 1) options.seconds = seconds;
  if (present & 2) options.seed = seed;
  if (present & 4) options.bossName = std::string(view(bossName, bossNameLength));
  if (present & 8) options.bossHp = bossHp;
  if (present & 16) options.startClock = std::string(view(startClock, startClockLength));
  kezo::DemoPlayback playback = kezo::generateDemoPlayback(options);
  g_demoDue.assign(1, static_cast<double>(playback.dueMs.size()));
  for (int64_t due : playback.dueMs) g_demoDue.push_back(static_cast<double>(due));
  return out(std::move(playback.text));
}

// When each line of the demo log kz_generate_demo_log wrote last falls due in a live playback:
// the line count, then ms after EnterCombat per line.
EMSCRIPTEN_KEEPALIVE const double* kz_demo_due_times() {
  return g_demoDue.data();
}

}  // extern "C"
