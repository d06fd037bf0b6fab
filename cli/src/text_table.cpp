/*
 * Lays out text cells in aligned columns. A first pass finds the widest cell of each column,
 * counted in characters by displayWidth; a second pads the cells to it and joins them into lines.
 */
#include "text_table.h"

#include <algorithm>

namespace kezo::cli {

size_t displayWidth(std::string_view text) {
  size_t width = 0;
  // Adds 1 for each byte not of the form 10xxxxxx: "é" is C3 A9, so it counts once.
  for (char c : text) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return width;
}

std::string renderTable(const std::vector<Column>& columns,
                        const std::vector<std::vector<std::string>>& rows,
                        std::string_view indent) {
  std::vector<size_t> widths;
  for (const Column& column : columns) widths.push_back(displayWidth(column.heading));
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size() && i < widths.size(); ++i) {
      widths[i] = std::max(widths[i], displayWidth(row[i]));
    }
  }
  auto line = [&](auto cellAt) {
    std::string text(indent);
    for (size_t i = 0; i < columns.size(); ++i) {
      std::string_view cell = cellAt(i);
      // widths[i] is at least the width of each cell shown in column i, so the subtraction cannot
      // wrap below zero.
      std::string padding(widths[i] - displayWidth(cell), ' ');
      if (i > 0) text += "  ";
      if (columns[i].align == Align::Right) text += padding;
      text += cell;
      if (columns[i].align == Align::Left) text += padding;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text + "\n";
  };
  std::string out = line([&](size_t i) { return std::string_view(columns[i].heading); });
  for (const auto& row : rows) {
    // A row shorter than the headings gets blank cells; cells past the last heading are dropped.
    out += line([&](size_t i) { return i < row.size() ? std::string_view(row[i]) : ""; });
  }
  return out;
}

}  // namespace kezo::cli
