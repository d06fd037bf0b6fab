#pragma once
#include <cstdint>
#include <string>

namespace kezo::cli {

// "YYYY-MM-DD HH:MM:SS" in local time of ms since 1970-01-01 UTC.
std::string localDateTime(int64_t epochMs);

}  // namespace kezo::cli
