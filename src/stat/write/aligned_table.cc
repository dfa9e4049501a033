/*
 * Lays out rows as aligned columns: Measure must see every row before Line writes any, since Line
 * pads each cell to the widest width Measure recorded.
 */
#include "stat/write/aligned_table.h"

#include <algorithm>

#include "stat/write/text_width.h"

AlignedTable::Column AlignedTable::ColumnAt(std::size_t column) const {
  return column < columns_.size() ? columns_[column] : Column();
}

void AlignedTable::Measure(const std::vector<std::string>& cells) {
  if (cells.empty()) return;
  // The last column is never measured, so a long name widens nothing.
  if (widths_.size() < cells.size() - 1) widths_.resize(cells.size() - 1, 0);
  for (std::size_t column = 0; column + 1 < cells.size(); ++column)
    widths_[column] = std::max(widths_[column], DisplayColumns(cells[column]));
}

std::string AlignedTable::Line(const std::vector<std::string>& cells) const {
  std::string line;
  for (std::size_t column = 0; column < cells.size(); ++column) {
    const Column format = ColumnAt(column);
    if (column > 0) line.append(format.gap, ' ');
    const bool last = column + 1 == cells.size();
    const std::size_t width = !last && column < widths_.size() ? widths_[column] : 0;
    // The min keeps the subtraction from wrapping when a cell is wider than its measured width.
    const std::size_t padding = width - std::min(width, DisplayColumns(cells[column]));
    if (!format.left) line.append(padding, ' ');
    line += cells[column];
    if (format.left && !last) line.append(padding, ' ');
  }
  return line;
}

std::size_t AlignedTable::Start(std::size_t column) const {
  std::size_t start = 0;
  for (std::size_t i = 0; i < column; ++i)
    start += (i < widths_.size() ? widths_[i] : 0) + ColumnAt(i + 1).gap;
  return start;
}
