#include <string>

#include "stat/write/name_text.h"
#include "stat/write/state_text.h"
#include "stat/write/time_text.h"
#include "stat/write/writers.h"

namespace {

// A time and its age at the scan; both empty where there is no time.
std::string TimeAndAge(const QueueStats& stats, bool known, std::int64_t when) {
  if (!known) return ",";
  return IsoTime(when) + "," + std::to_string(AgeSeconds(stats, when));
}

// The unprocessed kinds come last, so that readers of the earlier columns
// find them where they were.
// Filtered counts carry the filters in a last column, on every line, so
// that a line read alone still says what it counts.
void Line(const QueueStats& stats, const DestinationStats& row, const std::string& destination,
          const std::uint32_t* kinds, const std::string& filters, Out& out) {
  std::string line = destination + "," + std::to_string(row.count);
  line += "," + TimeAndAge(stats, row.dated, row.oldest);
  line += "," + TimeAndAge(stats, row.dated, row.newest);
  for (const std::uint32_t bucket : row.buckets) line += "," + std::to_string(bucket);
  for (const std::uint32_t state : row.states) line += "," + std::to_string(state);
  line += "," + std::to_string(row.otherStates);
  for (int kind = 0; kind < kUnprocessedKinds; ++kind) line += "," + std::to_string(kinds ? kinds[kind] : 0);
  line += "," + TimeAndAge(stats, row.written, row.lastWritten);
  if (!filters.empty()) line += "," + filters;
  out << line << "\r\n";
}

}  // namespace

void WriteCsv(const StatView& view, Out& out) {
  const QueueStats& stats = *view.stats;
  // The CR LF line ends are the format's own, on Windows too.
  std::string header = "destination,count,oldest,oldest_age_seconds,newest,newest_age_seconds";
  for (const int limit : kAgeBucketLimits) header += ",age_under_" + std::to_string(limit) + "m";
  header += ",age_" + std::to_string(kAgeBucketLimits[kAgeBuckets - 2]) + "m_or_more";
  for (int code = 0; code < kStatusCategories; ++code) header += ",state_" + std::to_string(code);
  header += ",state_other";
  for (const char* kind : kUnprocessedKindKeys) header += std::string(",") + kind;
  header += ",last_written,last_written_age_seconds";
  const std::string filters = CsvField(FiltersInWords(*view.filter));  // empty: no filters
  if (!filters.empty()) header += ",filters";
  out << header << "\r\n";
  for (const DestinationStats* row : view.shown)
    Line(stats, *row, CsvField(row->name), nullptr, filters, out);
  // The files that name no destination: the line with an empty destination.
  if (stats.unprocessed.count > 0) {
    std::uint32_t kinds[kUnprocessedKinds];
    for (int kind = 0; kind < kUnprocessedKinds; ++kind) kinds[kind] = stats.kinds[kind].count;
    Line(stats, stats.unprocessed, "", kinds, filters, out);
  }
  // What --top left out, together, last: a label no destination can take,
  // since a name starting with '(' is shown after an apostrophe.
  if (view.leftOut > 0) Line(stats, view.rest, LeftOutLabel(view.leftOut), nullptr, filters, out);
}
