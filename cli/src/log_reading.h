#pragma once
// A whole log file read into a finished session, the way the main window opens a file.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "kezo/session.h"

namespace kezo::cli {

struct OpenedLog {
  std::string fileName;             // the last path component, split at "\" and "/"
  std::optional<int64_t> midnight;  // of the date in the file name
  CombatLogSession session;         // finished: every fight is closed
};

// The failure text of the host's read_from when the file cannot be read.
std::variant<OpenedLog, std::string> openLogFile(const std::string& path);

// Reads the file as openLogFile does, but hands over each fight as soon as it is final and
// releases it then, so memory stays flat however long the log is. The failure text, or nothing.
std::optional<std::string> streamLogFights(const std::string& path,
                                           const std::function<void(const Fight&)>& onFight);

std::string fileBaseName(const std::string& path);

}  // namespace kezo::cli
