// The table for people at a console.
#include <iterator>
#include <string>
#include <vector>

#include "stat/write/aligned_table.h"
#include "stat/write/name_text.h"
#include "stat/write/state_text.h"
#include "stat/write/time_text.h"
#include "stat/write/writers.h"

namespace {

// The table groups the scan's age buckets two doublings at a time, so that
// it stays narrow beside the names: messages under 20, 80, 320 and 1280
// minutes old, and older.
struct AgeGroup {
  int first, last;  // buckets
  const char* label;
};
constexpr AgeGroup kAgeGroups[] = {
    {0, 2, "<20"}, {3, 4, "<80"}, {5, 6, "<320"}, {7, 8, "<1280"}, {9, 9, "1280+"}};
static_assert(kAgeBucketLimits[2] == 20 && kAgeBucketLimits[4] == 80 && kAgeBucketLimits[6] == 320 &&
                  kAgeBucketLimits[8] == 1280 && kAgeBuckets == 10,
              "the groups follow the buckets");

constexpr int kStateColumns = kOtherState + 1;

// The columns' gaps: the ages (or states) close together under their
// caption, the reason in words.
std::vector<AlignedTable::Column> Columns(bool stateColumns) {
  std::vector<AlignedTable::Column> columns(3);
  const int middle = stateColumns ? kStateColumns : static_cast<int>(std::size(kAgeGroups));
  for (int i = 0; i < middle; ++i) columns.push_back({i == 0 ? std::size_t{2} : std::size_t{1}, false});
  columns.push_back({2, true});  // why
  return columns;
}

std::vector<std::string> Cells(const StatView& view, const DestinationStats& row, const std::string& why,
                               const std::string& label) {
  const QueueStats& stats = *view.stats;
  std::vector<std::string> cells = {std::to_string(row.count),
                                    row.dated ? AgeText(AgeSeconds(stats, row.oldest)) : "-",
                                    row.written ? AgeText(AgeSeconds(stats, row.lastWritten)) : "-"};
  if (view.stateColumns) {
    for (const std::uint32_t state : row.states) cells.push_back(std::to_string(state));
    cells.push_back(std::to_string(row.otherStates));
  } else {
    for (const AgeGroup& group : kAgeGroups) {
      std::uint32_t count = 0;
      for (int bucket = group.first; bucket <= group.last; ++bucket) count += row.buckets[bucket];
      cells.push_back(std::to_string(count));
    }
  }
  cells.push_back(why);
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
  if (view.stateColumns) {
    for (int code = 0; code < kStatusCategories; ++code) header.push_back(std::to_string(code));
    header.push_back("other");
  } else {
    for (const AgeGroup& group : kAgeGroups) header.push_back(group.label);
  }
  header.push_back("why");
  header.push_back("destination");

  // Two passes over the rows, the first for the column widths. The tool's
  // own rows are labelled in parentheses, which no shown name starts with;
  // what names no destination has no state to give a reason.
  auto eachRow = [&](const auto& use) {
    use(header);
    use(Cells(view, stats.totals, WhyText(stats.totals), "(total)"));
    for (const DestinationStats* row : view.shown)
      use(Cells(view, *row, WhyText(*row), ShownName(row->name)));
    for (int kind = 0; kind < kUnprocessedKinds; ++kind)
      if (stats.kinds[kind].count > 0) use(Cells(view, stats.kinds[kind], "-", kUnprocessedKindLabels[kind]));
    // What --top left out, together, last.
    if (view.leftOut > 0) use(Cells(view, view.rest, WhyText(view.rest), LeftOutLabel(view.leftOut)));
  };
  AlignedTable table(Columns(view.stateColumns));
  eachRow([&table](const std::vector<std::string>& cells) { table.Measure(cells); });
  // A caption over the middle columns says what they count.
  out << std::string(table.Start(3), ' ')
      << (view.stateColumns ? "messages by delivery state (status code)" : "messages by minutes waited")
      << "\n";
  eachRow([&](const std::vector<std::string>& cells) { out << table.Line(cells) << "\n"; });
}
