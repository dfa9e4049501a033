// A table for people: each column padded to its widest cell, measured in
// the columns a terminal gives it (numbers to the right, words to the
// left), and the last (a name) as it stands. The widths come from a first
// pass over the rows, so that a writer can make its rows twice instead of
// holding a large table as text.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class AlignedTable {
 public:
  struct Column {
    std::size_t gap = 2;  // spaces before it (none before the first)
    bool left = false;    // words, aligned to the left
  };

  // Columns beyond those given are numbers two spaces apart.
  explicit AlignedTable(std::vector<Column> columns = {}) : columns_(std::move(columns)) {}

  // Widens the columns to fit a row's cells.
  void Measure(const std::vector<std::string>& cells);
  // A row's line, without its line end.
  std::string Line(const std::vector<std::string>& cells) const;
  // Where a column starts in a line, for a caption above it.
  std::size_t Start(std::size_t column) const;

 private:
  Column ColumnAt(std::size_t column) const;

  std::vector<Column> columns_;
  std::vector<std::size_t> widths_;  // every column but the last
};
