// The table for people at a console.
#include <string>
#include <vector>

#include "stat/write/aligned_table.h"
#include "stat/write/name_text.h"
#include "stat/write/time_text.h"
#include "stat/write/writers.h"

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

void WriteText(const StatView& view, Out& out) {
  const QueueStats& stats = *view.stats;
  // Filtered counts say so first: the totals are those of the matches.
  if (view.filter->Any()) {
    std::string line = "filters: " + FiltersInWords(*view.filter, ShownName) + ": " +
                       std::to_string(stats.totals.count) + " of " + std::to_string(stats.seen) +
                       " messages match";
    if (view.filter->ByAge() && stats.undatedLeftOut > 0)
      line += "; " + std::to_string(stats.undatedLeftOut) + " without a queued time left out";
    if (view.unseen.undecided > 0)
      line += "; " + std::to_string(view.unseen.undecided) +
              " that could not be read left out: whether they match is not known";
    out << line << "\n";
  }
  std::vector<std::string> header = {"count", "oldest", "idle"};
  for (const int limit : kAgeBucketLimits) header.push_back(std::to_string(limit));
  header.push_back(std::to_string(kAgeBucketLimits[kAgeBuckets - 2]) + "+");
  header.push_back("destination");

  // Two passes over the rows, the first for the column widths. The tool's
  // own rows are labelled in parentheses, which no shown name starts with.
  auto eachRow = [&](const auto& use) {
    use(header);
    use(Cells(stats, stats.totals, "(total)"));
    for (const DestinationStats* row : view.shown) use(Cells(stats, *row, ShownName(row->name)));
    for (int kind = 0; kind < kUnprocessedKinds; ++kind)
      if (stats.kinds[kind].count > 0) use(Cells(stats, stats.kinds[kind], kUnprocessedKindLabels[kind]));
  };
  AlignedTable table;
  eachRow([&table](const std::vector<std::string>& cells) { table.Measure(cells); });
  eachRow([&](const std::vector<std::string>& cells) { out << table.Line(cells) << "\n"; });
}
