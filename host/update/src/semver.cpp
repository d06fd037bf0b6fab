/*
 * Parses version text strictly and puts versions in a total order. parseVersion cuts off the build
 * part, then the pre-release part, and reads the remaining three numbers; malformed text gives
 * nullopt. compareVersions returns -1, 0 or 1 from the first part that differs. Build identifiers
 * take part as the last tie-break, so 1.0.0+build.2 ranks above 1.0.0.
 */
#include "kezo/update/semver.h"

#include <algorithm>

namespace kezo::update {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isIdentifierChar(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// True for empty text as well, so callers rule that out first.
bool allDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), isDigit);
}

std::optional<std::uint64_t> parseNumber(std::string_view text) {
  if (text.empty() || !allDigits(text)) return std::nullopt;
  // "0" is accepted, "01" is not.
  if (text.size() > 1 && text[0] == '0') return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying. With value 1844674407370955161 a digit 5 still fits,
    // giving UINT64_MAX, while a digit 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Dot-separated, non-empty identifiers of [0-9A-Za-z-].
std::optional<std::vector<std::string>> parseIdentifiers(std::string_view text,
                                                         bool numericMayLeadWithZero) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view part =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // An empty text, a doubled dot or a trailing dot each yields an empty part and is refused
    // here.
    if (part.empty() || !std::all_of(part.begin(), part.end(), isIdentifierChar))
      return std::nullopt;
    // "alpha.01" is refused as a pre-release but accepted as build data.
    if (!numericMayLeadWithZero && allDigits(part) && part.size() > 1 && part[0] == '0')
      return std::nullopt;
    out.emplace_back(part);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

int sign(int value) {
  return (value > 0) - (value < 0);
}

// Digit strings of any length, by value; equal values with more leading zeros come later.
int compareNumeric(std::string_view a, std::string_view b) {
  // For "000" the search finds nothing and returns npos; min turns that into the length, leaving
  // an empty value.
  const auto stripA = std::min(a.find_first_not_of('0'), a.size());
  const auto stripB = std::min(b.find_first_not_of('0'), b.size());
  const std::string_view va = a.substr(stripA), vb = b.substr(stripB);
  // Without leading zeros the longer string is the larger number, so "10" beats "9" without any
  // conversion that could overflow.
  if (va.size() != vb.size()) return va.size() < vb.size() ? -1 : 1;
  if (const int c = va.compare(vb); c != 0) return sign(c);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

// Digit-only identifiers rank below those with letters, and when one list is a prefix of the other
// the shorter comes first: alpha, then alpha.1, then alpha.beta.
int compareIdentifiers(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const bool numA = allDigits(a[i]), numB = allDigits(b[i]);
    int c = 0;
    if (numA && numB)
      c = compareNumeric(a[i], b[i]);
    else if (numA)
      c = -1;
    else if (numB)
      c = 1;
    else
      c = sign(a[i].compare(b[i]));
    if (c != 0) return c;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

int compareNumbers(std::uint64_t a, std::uint64_t b) {
  return (a > b) - (a < b);
}

}  // namespace

std::optional<Version> parseVersion(std::string_view text) {
  Version version;
  // The plus is found before the dash because build data may contain dashes: in 1.0.0+a-b there is
  // no pre-release.
  const std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    auto build = parseIdentifiers(text.substr(plus + 1), true);
    if (!build) return std::nullopt;
    version.build = std::move(*build);
    text = text.substr(0, plus);
  }
  const std::size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    auto pre = parseIdentifiers(text.substr(dash + 1), false);
    if (!pre) return std::nullopt;
    version.preRelease = std::move(*pre);
    text = text.substr(0, dash);
  }
  const std::size_t dot1 = text.find('.');
  if (dot1 == std::string_view::npos) return std::nullopt;
  const std::size_t dot2 = text.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos) return std::nullopt;
  const auto major = parseNumber(text.substr(0, dot1));
  const auto minor = parseNumber(text.substr(dot1 + 1, dot2 - dot1 - 1));
  const auto patch = parseNumber(text.substr(dot2 + 1));
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

int compareVersions(const Version& a, const Version& b) {
  if (int c = compareNumbers(a.major, b.major)) return c;
  if (int c = compareNumbers(a.minor, b.minor)) return c;
  if (int c = compareNumbers(a.patch, b.patch)) return c;
  // A release ranks above its own pre-releases: 1.0.0 comes after 1.0.0-beta.
  if (a.preRelease.empty() != b.preRelease.empty()) return a.preRelease.empty() ? 1 : -1;
  if (int c = compareIdentifiers(a.preRelease, b.preRelease)) return c;
  return compareIdentifiers(a.build, b.build);
}

}  // namespace kezo::update
