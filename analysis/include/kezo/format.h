#pragma once
// Number and text formatting shared by every view and export. Rounding is exact on the binary
// value, so the same figure reads the same in every window and file.
#include <cstdint>
#include <string>
#include <string_view>

namespace kezo {

// Nearest integer; exact halves go toward positive infinity (2.5 -> 3, -2.5 -> -2).
double roundHalfUp(double x);

// Exactly `decimals` digits after the point, nearest to the exact binary value, exact ties away
// from zero (0.25 -> "0.3"). No grouping; "-" for negative values (but never for -0).
std::string formatFixed(double x, int decimals);

// Decimal digits without grouping of an integral value; zero never carries a minus sign.
std::string formatPlainInteger(double integral);
std::string formatPlainInteger(int64_t value);

// "1.23M" from a million, "12.3k" from ten thousand, else a rounded integer with en-US
// grouping ("9,999"). Negative values always take the grouped form.
std::string formatNumber(double x);

// m:ss of a duration in milliseconds, rounded to whole seconds; minutes are not carried into hours.
std::string formatDuration(double milliseconds);

// & < > " ' as entities, in one pass.
std::string escapeHtml(std::string_view text);

}  // namespace kezo
