#pragma once
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "log_reading.h"

namespace kezo::cli {

// Opens the log; on failure writes the reason to err and gives nothing.
std::optional<OpenedLog> openOrReport(const std::string& path, std::ostream& err);

// The kept fight at a 0-based index, negative counting from the end; on failure writes the
// reason to err and gives nullptr.
const Fight* selectFight(const OpenedLog& log, int64_t index, std::ostream& err);

}  // namespace kezo::cli
