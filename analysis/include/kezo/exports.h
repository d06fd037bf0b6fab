#pragma once
// The CSV export of a fight and the short summary for the game's chat.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kezo/summary.h"

namespace kezo {

// A text cell: quoted when it holds a double quote, a comma, a line feed or a CR; one that starts
// with "=", "+", "-", "@", TAB or CR gets a leading apostrophe so that no spreadsheet takes it
// for a formula.
std::string csvField(std::string_view text);
// A count, as plain digits: numbers are never marked as text.
std::string csvField(int64_t count);

// Header plus one line per row, CR LF after every line.
std::string fightToCsv(const FightSummary& summary);

// Title (with " | kill" or " | wipe" and the pull for boss fights), DPS, HPS and Deaths lines
// joined by LF, none at the end; limit caps the DPS and HPS lists.
std::string chatSummary(const FightSummary& summary, std::size_t limit = 8);

// "kezo-<name with non-word runs as _>[-kill|-wipe][-pull<N>]-YYYY-MM-DD-HHMMSS.csv", the date
// and time of startedAt in UTC.
std::string exportFileName(const FightSummary& summary);

}  // namespace kezo
