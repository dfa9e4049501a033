#include <algorithm>
#include <string>
#include <vector>

#include "stat/name_text.h"
#include "stat/output_stream.h"
#include "stat/stat_output.h"

std::vector<const DestinationStats*> ShownDestinations(const QueueStats& stats, const StatOptions& options) {
  std::vector<const DestinationStats*> rows = SortedDestinations(stats, options.sort);
  if (options.top >= 0 && rows.size() > static_cast<std::size_t>(options.top))
    rows.resize(static_cast<std::size_t>(options.top));
  return rows;
}

namespace {

std::vector<std::string> Cells(const QueueStats& stats, const DestinationStats& row,
                               const std::string& label) {
  std::vector<std::string> cells = {std::to_string(row.count),
                                    row.dated ? AgeText(AgeSeconds(stats, row.oldest)) : "-",
                                    row.written ? AgeText(AgeSeconds(stats, row.lastWritten)) : "-"};
  for (const std::uint32_t bucket : row.buckets) cells.push_back(std::to_string(bucket));
  cells.push_back(label);
  return cells;
}

}  // namespace

void WriteStatText(const QueueStats& stats, const StatOptions& options) {
  // Filtered counts say so first: the totals are those of the matches.
  if (options.filter.Any()) {
    std::string line = "filters: " + FiltersInWords(options.filter, ShownName) + ": " +
                       std::to_string(stats.totals.count) + " of " + std::to_string(stats.seen) +
                       " messages match";
    if (options.filter.ByAge() && stats.undatedLeftOut > 0)
      line += "; " + std::to_string(stats.undatedLeftOut) + " without a queued time left out";
    if (stats.unjudged > 0)
      line += "; " + std::to_string(stats.unjudged) +
              " that could not be read left out: whether they match is not known";
    Emit(line + "\n");
  }
  std::vector<std::string> header = {"count", "oldest", "idle"};
  for (const int limit : kAgeBucketLimits) header.push_back(std::to_string(limit));
  header.push_back(std::to_string(kAgeBucketLimits[kAgeBuckets - 2]) + "+");
  header.push_back("destination");

  // Two passes over the rows, the first for the column widths, so that a
  // queue of many destinations is never held as text: numbers right-aligned
  // in columns as wide as their widest cell, the destination last. The
  // tool's own rows are labelled in parentheses, which no shown name starts
  // with.
  const std::vector<const DestinationStats*> shown = ShownDestinations(stats, options);
  auto eachLine = [&](const auto& use) {
    use(header);
    use(Cells(stats, stats.totals, "(total)"));
    for (const DestinationStats* row : shown) use(Cells(stats, *row, ShownName(row->name)));
    for (int kind = 0; kind < kUnprocessedKinds; ++kind)
      if (stats.kinds[kind].count > 0) use(Cells(stats, stats.kinds[kind], kUnprocessedKindLabels[kind]));
  };
  std::vector<std::size_t> widths(header.size() - 1, 0);
  eachLine([&](const std::vector<std::string>& cells) {
    for (std::size_t column = 0; column < widths.size(); ++column)
      widths[column] = std::max(widths[column], cells[column].size());
  });
  eachLine([&](const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t column = 0; column < widths.size(); ++column) {
      line.append(widths[column] - cells[column].size() + (column ? 2 : 0), ' ');
      line += cells[column];
    }
    line += "  " + cells.back() + "\n";
    Emit(line);
  });
}
