/*
 * Writes one fight of a log as CSV or as a chat summary. Both commands open the log, select the
 * fight and summarize it through the same helper, which has already written the reason to err when
 * it gives nothing, so they only return EXIT_FAILED.
 */
#include "commands.h"
#include "fight_selection.h"
#include "kezo/exports.h"
#include "kezo/summary.h"

namespace kezo::cli {

namespace {

std::optional<FightSummary> summaryOfRequestedFight(const Request& request, const Io& io) {
  std::optional<OpenedLog> log = openOrReport(request, io);
  if (!log) return std::nullopt;
  const Fight* fight = selectFight(*log, request.index, io);
  if (fight == nullptr) return std::nullopt;
  return summarize(log->session, *fight, log->midnight);
}

}  // namespace

int runCsv(const Request& request, const Io& io) {
  std::optional<FightSummary> summary = summaryOfRequestedFight(request, io);
  if (!summary) return EXIT_FAILED;
  std::string csv = fightToCsv(*summary);
  if (!io.console.outIsTerminal) {
    io.out << csv;
    return EXIT_OK;
  }
  // On a terminal only the records' own CR LF stays a line break.
  std::string_view rest = csv;
  // Each piece before a CR LF is escaped by itself, so a lone CR or LF inside it is escaped too.
  // What follows the last CR LF is written after the loop.
  for (size_t end; (end = rest.find("\r\n")) != std::string_view::npos;) {
    io.out << escapeControls(rest.substr(0, end)) << "\r\n";
    rest.remove_prefix(end + 2);
  }
  io.out << escapeControls(rest);
  return EXIT_OK;
}

int runChat(const Request& request, const Io& io) {
  std::optional<FightSummary> summary = summaryOfRequestedFight(request, io);
  if (!summary) return EXIT_FAILED;
  io.out << io.shownOut(chatSummary(*summary, static_cast<size_t>(request.limit))) << '\n';
  return EXIT_OK;
}

}  // namespace kezo::cli
