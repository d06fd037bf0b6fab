#include "commands.h"
#include "fight_selection.h"
#include "kezo/demo.h"
#include "kezo/format.h"
#include "kezo/summary.h"
#include "text_table.h"
#include "time_text.h"

namespace kezo::cli {

namespace {

constexpr size_t TOP_ROWS = 8;

std::string plural(int64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// With the date from the file name the start is a moment; without it, a time of day.
std::string startText(const FightSummary& summary) {
  auto startedAt = static_cast<int64_t>(summary.startedAt);
  if (!summary.undated) return localDateTime(startedAt);
  return formatClock(startedAt).substr(0, 8);
}

}  // namespace

int runSummary(const Request& request, const Io& io) {
  std::ostream& out = io.out;
  std::optional<OpenedLog> log = openOrReport(request, io);
  if (!log) return EXIT_FAILED;
  const CombatLogSession& session = log->session;
  out << io.shownOut(log->fileName) << ": "
      << plural(static_cast<int64_t>(session.fights().size()), "fight", "fights");
  if (session.owner()) out << ", owner " << io.shownOut(*session.owner());
  out << ", " << plural(session.linesRead(), "line", "lines") << " read, "
      << plural(session.linesSkipped(), "line", "lines") << " skipped\n";

  int64_t index = 0;
  for (const Fight& fight : session.fights()) {
    FightSummary summary = summarize(session, fight, log->midnight);
    out << "\n[" << index++ << "] " << io.shownOut(summary.name)
        << (summary.isBoss ? " (boss)" : "");
    if (summary.area && !summary.area->empty()) out << " @ " << io.shownOut(*summary.area);
    out << " | " << startText(summary) << " | " << formatDuration(summary.durationMs);
    if (summary.outcome) out << " | " << *summary.outcome;
    if (summary.pull) out << (summary.outcome ? ", pull " : " | pull ") << *summary.pull;
    out << "\n";
    std::vector<std::vector<std::string>> rows;
    for (const SummaryRow& row : summary.rows) {
      if (rows.size() == TOP_ROWS) break;
      rows.push_back({io.shownOut(row.name), formatNumber(row.damage), formatNumber(row.dps),
                      formatNumber(row.healing), formatNumber(row.hps), formatNumber(row.taken),
                      std::to_string(row.deaths)});
    }
    if (rows.empty()) continue;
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
  return EXIT_OK;
}

}  // namespace kezo::cli
