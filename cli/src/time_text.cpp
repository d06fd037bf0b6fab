/*
 * Formats epoch milliseconds as local time, or "?" when localtime cannot convert them.
 */
#include "time_text.h"

#include <cmath>
#include <ctime>

namespace kezo::cli {

std::string localDateTime(int64_t epochMs) {
  // Rounding down also holds before 1970: -1 ms becomes second -1, not 0.
  auto seconds = static_cast<std::time_t>(std::floor(static_cast<double>(epochMs) / 1000));
  const std::tm* local = std::localtime(&seconds);
  if (local == nullptr) return "?";
  char text[32];
  size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local);
  return std::string(text, length);
}

}  // namespace kezo::cli
