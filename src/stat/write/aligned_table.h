// A table for people: each column but the last right-aligned as wide as
// its widest cell, two spaces apart, and the last (a name) as it stands.
// The widths come from a first pass over the rows, so that a writer can
// make its rows twice instead of holding a large table as text.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class AlignedTable {
 public:
  // Widens the columns to fit a row's cells.
  void Measure(const std::vector<std::string>& cells);
  // A row's line, without its line end.
  std::string Line(const std::vector<std::string>& cells) const;

 private:
  std::vector<std::size_t> widths_;  // every column but the last
};
