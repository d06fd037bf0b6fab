#pragma once
// printf and strtod follow LC_NUMERIC, which a desktop toolkit may set to the user's locale
// (a decimal comma). Every number this core writes or reads uses ".", so these wrappers swap the
// locale's decimal point for "." and back.
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace kezo::detail {

inline std::string_view localeDecimalPoint() {
  const std::lconv* conv = std::localeconv();
  if (conv == nullptr || conv->decimal_point == nullptr || conv->decimal_point[0] == '\0') {
    return ".";
  }
  return conv->decimal_point;
}

// The text with its first `from` changed into `to`.
inline std::string swapPoint(std::string_view text, std::string_view from, std::string_view to) {
  std::size_t at = from == to ? std::string_view::npos : text.find(from);
  if (at == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size() + to.size());
  out.append(text.substr(0, at));
  out.append(to);
  out.append(text.substr(at + from.size()));
  return out;
}

// snprintf of one double with one precision argument, with "." as the decimal point.
inline std::string printDouble(const char* format, int precision, double x) {
  int size = std::snprintf(nullptr, 0, format, precision, x);
  if (size <= 0) return {};
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, precision, x);
  text.resize(static_cast<std::size_t>(size));
  return swapPoint(text, localeDecimalPoint(), ".");
}

// strtod of a text that uses "." as its decimal point; the whole text must be consumed.
inline std::optional<double> readDouble(std::string_view text) {
  std::string copy = swapPoint(text, ".", localeDecimalPoint());
  char* end = nullptr;
  double value = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  return value;
}

}  // namespace kezo::detail
