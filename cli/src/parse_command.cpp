#include "commands.h"
#include "fight_selection.h"
#include "kezo/json.h"
#include "kezo/summary.h"
#include "log_reading.h"

namespace kezo::cli {

// Each fight is written as soon as it is final, so the output never has to be held whole.
int runParse(const Request& request, const Io& io) {
  const std::string fileName = fileBaseName(request.file);
  const std::optional<int64_t> midnight = logFileMidnight(fileName);
  bool first = true;
  const host::Result<void> streamed =
      streamLogFights(logInputOf(request, io), [&](const Fight& fight) {
        io.out << (first ? '[' : ',')
               << io.shownOut(storedFightToJson(toStored(fight, midnight, fileName)));
        first = false;
      });
  if (!streamed) {
    reportUnreadable(request.file, streamed.error().message, io);
    return EXIT_FAILED;
  }
  io.out << (first ? "[]" : "]") << '\n';
  return EXIT_OK;
}

}  // namespace kezo::cli
