#pragma once
// Columns of text for people, padded by characters rather than bytes so names in UTF-8 line up.
#include <string>
#include <string_view>
#include <vector>

namespace kezo::cli {

enum class Align { Left, Right };

struct Column {
  std::string heading;
  Align align = Align::Left;
};

// Each line is indented, cells separated by two spaces; no trailing spaces.
std::string renderTable(const std::vector<Column>& columns,
                        const std::vector<std::vector<std::string>>& rows, std::string_view indent);

// Characters of UTF-8 text (bytes that do not continue a sequence).
size_t displayWidth(std::string_view text);

}  // namespace kezo::cli
