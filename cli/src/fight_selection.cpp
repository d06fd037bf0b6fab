#include "fight_selection.h"

#include <variant>

namespace kezo::cli {

std::optional<OpenedLog> openOrReport(const std::string& path, std::ostream& err) {
  std::variant<OpenedLog, std::string> opened = openLogFile(path);
  if (const std::string* failure = std::get_if<std::string>(&opened)) {
    err << "kezo-cli: cannot read " << path << ": " << *failure << "\n";
    return std::nullopt;
  }
  return std::move(std::get<OpenedLog>(opened));
}

const Fight* selectFight(const OpenedLog& log, int64_t index, std::ostream& err) {
  FightList fights = log.session.fights();
  auto count = static_cast<int64_t>(fights.size());
  if (count == 0) {
    err << "kezo-cli: " << log.fileName << " holds no fights\n";
    return nullptr;
  }
  int64_t position = index < 0 ? count + index : index;
  if (position < 0 || position >= count) {
    err << "kezo-cli: there is no fight " << index << ": " << log.fileName << " holds " << count
        << (count == 1 ? " fight" : " fights") << " (0 to " << count - 1 << ", or " << -count
        << " to -1)\n";
    return nullptr;
  }
  return &fights[static_cast<size_t>(position)];
}

}  // namespace kezo::cli
