/*
 * Opens the log a request names and picks one fight from it. Failures are written to err here, so
 * callers only test for an empty result and add no message.
 */
#include "fight_selection.h"

namespace kezo::cli {

LogInput logInputOf(const Request& request, const Io& io) {
  LogInput input{request.file};
  input.standardInput = io.console.in;
  return input;
}

void reportUnreadable(const std::string& path, const std::string& reason, const Io& io) {
  io.err << "kezo-cli: cannot read " << io.shownErr(path) << ": " << io.shownErr(reason) << "\n";
}

std::optional<OpenedLog> openOrReport(const Request& request, const Io& io) {
  host::Result<OpenedLog> opened = openLogFile(logInputOf(request, io));
  if (!opened) {
    reportUnreadable(request.file, opened.error().message, io);
    return std::nullopt;
  }
  return *std::move(opened);
}

const Fight* selectFight(const OpenedLog& log, int64_t index, const Io& io) {
  FightList fights = log.session.fights();
  auto count = static_cast<int64_t>(fights.size());
  if (count == 0) {
    io.err << "kezo-cli: " << io.shownErr(log.fileName) << " holds no fights\n";
    return nullptr;
  }
  // With 3 fights, -1 becomes 2 and -3 becomes 0, while -4 becomes -1 and is refused below. The
  // message shows the index as it was typed, not the computed position.
  int64_t position = index < 0 ? count + index : index;
  if (position < 0 || position >= count) {
    io.err << "kezo-cli: there is no fight " << index << ": " << io.shownErr(log.fileName)
           << " holds " << count << (count == 1 ? " fight" : " fights") << " (0 to " << count - 1
           << ", or " << -count << " to -1)\n";
    return nullptr;
  }
  return &fights[static_cast<size_t>(position)];
}

}  // namespace kezo::cli
