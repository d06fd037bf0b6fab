#include "commands.h"
#include "fight_selection.h"
#include "kezo/exports.h"
#include "kezo/summary.h"

namespace kezo::cli {

namespace {

std::optional<FightSummary> summaryOfRequestedFight(const Request& request, std::ostream& err) {
  std::optional<OpenedLog> log = openOrReport(request.file, err);
  if (!log) return std::nullopt;
  const Fight* fight = selectFight(*log, request.index, err);
  if (fight == nullptr) return std::nullopt;
  return summarize(log->session, *fight, log->midnight);
}

}  // namespace

int runCsv(const Request& request, std::ostream& out, std::ostream& err) {
  std::optional<FightSummary> summary = summaryOfRequestedFight(request, err);
  if (!summary) return EXIT_FAILED;
  out << fightToCsv(*summary);
  return EXIT_OK;
}

int runChat(const Request& request, std::ostream& out, std::ostream& err) {
  std::optional<FightSummary> summary = summaryOfRequestedFight(request, err);
  if (!summary) return EXIT_FAILED;
  out << chatSummary(*summary, static_cast<size_t>(request.limit)) << '\n';
  return EXIT_OK;
}

}  // namespace kezo::cli
