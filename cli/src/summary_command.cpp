/*
 * Prints one line of totals for a log, then a heading and a short table for each fight.
 * streamLogFights hands over the fights one by one; writeFight adds each to body under the next
 * index, and onFinished builds the head line once the count is final. Nothing reaches io.out
 * before the whole read has succeeded, so a restart can drop the text and a failure leaves the
 * output empty.
 */
#include <sstream>

#include "commands.h"
#include "fight_selection.h"
#include "kezo/demo.h"
#include "kezo/format.h"
#include "kezo/summary.h"
#include "log_reading.h"
#include "text_table.h"
#include "time_text.h"

namespace kezo::cli {

namespace {

// A fight with 11 rows shows 8 and then "… and 3 more".
constexpr size_t TOP_ROWS = 8;

std::string plural(int64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// With the date from the file name the start is a moment; without it, a time of day.
std::string startText(const FightSummary& summary) {
  auto startedAt = static_cast<int64_t>(summary.startedAt);
  if (!summary.undated) return localDateTime(startedAt);
  // Keeps the hours, minutes and seconds, as in 21:14:03, and cuts what follows.
  return formatClock(startedAt).substr(0, 8);
}

// One fight's heading and its top rows.
void writeFight(std::ostream& out, int64_t index, const Fight& fight,
                const std::optional<int64_t>& midnight, const Io& io) {
  FightSummary summary = summarize(fight, midnight);
  out << "\n[" << index << "] " << io.shownOut(summary.name) << (summary.isBoss ? " (boss)" : "");
  if (summary.area && !summary.area->empty()) out << " @ " << io.shownOut(*summary.area);
  out << " | " << startText(summary) << " | " << formatDuration(summary.durationMs);
  if (summary.outcome) out << " | " << *summary.outcome;
  // The pull joins the outcome as "wipe, pull 1", or gets its own separator when there is no
  // outcome.
  if (summary.pull) out << (summary.outcome ? ", pull " : " | pull ") << *summary.pull;
  out << "\n";
  std::vector<std::vector<std::string>> rows;
  for (const SummaryRow& row : summary.rows) {
    if (rows.size() == TOP_ROWS) break;
    rows.push_back({io.shownOut(row.name), formatNumber(row.damage), formatNumber(row.dps),
                    formatNumber(row.healing), formatNumber(row.hps), formatNumber(row.taken),
                    std::to_string(row.deaths)});
  }
  // Without this, a fight with no rows would still print the table's headings.
  if (rows.empty()) return;
  out << renderTable({{"Name"},
                      {"Damage", Align::Right},
                      {"DPS", Align::Right},
                      {"Healing", Align::Right},
                      {"HPS", Align::Right},
                      {"Taken", Align::Right},
                      {"Deaths", Align::Right}},
                     rows, "    ");
  if (summary.rows.size() > TOP_ROWS) {
    out << "    … and " << summary.rows.size() - TOP_ROWS << " more\n";
  }
}

}  // namespace

// Fights are summarised as they end and released, so memory stays flat however long the log
// is; the totals that head the output are known once the whole file is read.
int runSummary(const Request& request, const Io& io) {
  const std::string fileName = fileBaseName(request.file);
  const std::optional<int64_t> midnight = logFileMidnight(fileName);
  std::ostringstream body;
  int64_t index = 0;
  std::string head;
  StreamHooks hooks;
  // Text and index go back together; otherwise the new file's first fight would carry on the
  // numbering of the dropped ones.
  hooks.onRestart = [&] {
    body.str({});
    index = 0;
  };
  // The session holds no fights by now, so the count comes from index, which has grown by one for
  // each fight handed over.
  hooks.onFinished = [&](const CombatLogSession& session) {
    std::ostringstream out;
    out << io.shownOut(fileName) << ": " << plural(index, "fight", "fights");
    if (session.owner()) out << ", owner " << io.shownOut(*session.owner());
    out << ", " << plural(session.linesRead(), "line", "lines") << " read, "
        << plural(session.linesSkipped(), "line", "lines") << " skipped\n";
    head = out.str();
  };
  const host::Result<void> streamed = streamLogFights(
      logInputOf(request, io),
      [&](const Fight& fight) { writeFight(body, index++, fight, midnight, io); }, hooks);
  if (!streamed) {
    reportUnreadable(request.file, streamed.error().message, io);
    return EXIT_FAILED;
  }
  io.out << head << body.str();
  return EXIT_OK;
}

}  // namespace kezo::cli
