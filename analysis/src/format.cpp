#include "kezo/format.h"

#include <cmath>

#include "number_text.h"

namespace kezo {

double roundHalfUp(double x) {
  if (!std::isfinite(x) || std::fabs(x) >= 4503599627370496.0) return x;  // 2^52: already whole
  double below = std::floor(x);
  // x - floor(x) is exact here (Sterbenz for |x| >= 1, and 1 + x is representable below 1 for
  // x in (-1, -0.5)), so the comparison sees the exact fraction; x + 0.5 would not.
  double result = (x - below >= 0.5) ? below + 1 : below;
  return result == 0 ? 0.0 : result;
}

namespace {

// Adds one unit in the last place to a text of digits with an optional ".".
void incrementDecimalText(std::string& digits) {
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] == '.') continue;
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
}

}  // namespace

std::string formatFixed(double x, int decimals) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-Infinity" : "Infinity";
  if (decimals < 0) decimals = 0;
  bool negative = x < 0;
  double magnitude = std::fabs(x);
  std::string digits;
  // printf rounds exact ties to even. A tie needs magnitude * 10^d + 1/2 to be whole, which for
  // a dyadic value happens only when magnitude * 2^(d+1) is an odd integer. Then the value has
  // exactly d+1 decimals ending in 5: print those exactly, drop the 5 and round away from zero.
  double scaled = std::ldexp(magnitude, decimals + 1);
  if (std::isfinite(scaled) && scaled == std::floor(scaled) && std::fmod(scaled, 2.0) == 1.0) {
    digits = detail::printDouble("%.*f", decimals + 1, magnitude);
    digits.pop_back();
    if (!digits.empty() && digits.back() == '.') digits.pop_back();
    incrementDecimalText(digits);
  } else {
    digits = detail::printDouble("%.*f", decimals, magnitude);
  }
  return negative ? "-" + digits : digits;
}

std::string formatPlainInteger(double integral) {
  if (std::isnan(integral)) return "NaN";
  if (std::isinf(integral)) return integral < 0 ? "-Infinity" : "Infinity";
  if (integral == 0) return "0";
  return detail::printDouble("%.*f", 0, integral);
}

std::string formatPlainInteger(int64_t value) {
  return std::to_string(value);
}

namespace {

std::string groupedInteger(double x) {
  double rounded = roundHalfUp(x);
  if (std::isnan(rounded)) return "NaN";
  if (std::isinf(rounded)) return rounded < 0 ? "-\xE2\x88\x9E" : "\xE2\x88\x9E";
  std::string digits = formatPlainInteger(std::fabs(rounded));
  std::string out;
  if (rounded < 0) out += '-';
  std::size_t lead = digits.size() % 3;
  if (lead == 0) lead = 3;
  out.append(digits, 0, lead);
  for (std::size_t i = lead; i < digits.size(); i += 3) {
    out += ',';
    out.append(digits, i, 3);
  }
  return out;
}

}  // namespace

std::string formatNumber(double x) {
  // The one-decimal "k" form is not carried into "M": 999,999 reads "1000.0k".
  if (x >= 1000000) return formatFixed(x / 1000000, 2) + "M";
  if (x >= 10000) return formatFixed(x / 1000, 1) + "k";
  return groupedInteger(x);
}

std::string formatDuration(double milliseconds) {
  double seconds = roundHalfUp(milliseconds / 1000);
  if (!std::isfinite(seconds)) return "0:00";
  double minutes = std::floor(seconds / 60);
  double rest = seconds - minutes * 60;
  std::string out = formatPlainInteger(minutes);
  out += ':';
  if (rest < 10) out += '0';
  out += formatPlainInteger(rest);
  return out;
}

std::string escapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace kezo
