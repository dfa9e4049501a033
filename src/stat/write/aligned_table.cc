#include "stat/write/aligned_table.h"

#include <algorithm>

void AlignedTable::Measure(const std::vector<std::string>& cells) {
  if (cells.empty()) return;
  if (widths_.size() < cells.size() - 1) widths_.resize(cells.size() - 1, 0);
  for (std::size_t column = 0; column + 1 < cells.size(); ++column)
    widths_[column] = std::max(widths_[column], cells[column].size());
}

std::string AlignedTable::Line(const std::vector<std::string>& cells) const {
  std::string line;
  for (std::size_t column = 0; column + 1 < cells.size(); ++column) {
    const std::size_t width = column < widths_.size() ? widths_[column] : 0;
    line.append(width - std::min(width, cells[column].size()) + (column ? 2 : 0), ' ');
    line += cells[column];
  }
  if (!cells.empty()) line += "  " + cells.back();
  return line;
}
