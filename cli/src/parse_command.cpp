#include <vector>

#include "commands.h"
#include "fight_selection.h"
#include "kezo/json.h"
#include "kezo/summary.h"

namespace kezo::cli {

int runParse(const Request& request, std::ostream& out, std::ostream& err) {
  std::optional<OpenedLog> log = openOrReport(request.file, err);
  if (!log) return EXIT_FAILED;
  std::vector<StoredFight> stored;
  for (const Fight& fight : log->session.fights()) {
    stored.push_back(toStored(fight, log->midnight, log->fileName));
  }
  out << storedFightsToJson(stored) << '\n';
  return EXIT_OK;
}

}  // namespace kezo::cli
