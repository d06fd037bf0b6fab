#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "commands.h"
#include "log_reading.h"

namespace kezo::cli {

// The log a command names: its file, or standard input for "-".
LogInput logInputOf(const Request& request, const Io& io);

// Opens the log; on failure writes the reason to err and gives nothing.
std::optional<OpenedLog> openOrReport(const Request& request, const Io& io);

// Writes "kezo-cli: cannot read PATH: REASON" to err.
void reportUnreadable(const std::string& path, const std::string& reason, const Io& io);

// The kept fight at a 0-based index, negative counting from the end; on failure writes the
// reason to err and gives nullptr.
const Fight* selectFight(const OpenedLog& log, int64_t index, const Io& io);

}  // namespace kezo::cli
