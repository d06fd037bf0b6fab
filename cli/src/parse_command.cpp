#include <vector>

#include "commands.h"
#include "fight_selection.h"
#include "kezo/json.h"
#include "kezo/summary.h"
#include "log_reading.h"

namespace kezo::cli {

// Each fight is written as soon as it is final, so the output never has to be held whole.
int runParse(const Request& request, std::ostream& out, std::ostream& err) {
  const std::string fileName = fileBaseName(request.file);
  const std::optional<int64_t> midnight = logFileMidnight(fileName);
  bool first = true;
  std::optional<std::string> failure = streamLogFights(request.file, [&](const Fight& fight) {
    out << (first ? '[' : ',') << storedFightToJson(toStored(fight, midnight, fileName));
    first = false;
  });
  if (failure) {
    err << "kezo-cli: cannot read " << request.file << ": " << *failure << "\n";
    return EXIT_FAILED;
  }
  out << (first ? "[]" : "]") << '\n';
  return EXIT_OK;
}

}  // namespace kezo::cli
