#include <algorithm>
#include <cstdio>
#include <string>

#include "report/display_name.h"
#include "stat/stat_output.h"

namespace {

const char* const kStatusWords[] = {"OK", "WARNING", "CRITICAL"};

// 2 past the critical threshold, 1 past the warning one, else 0; a
// threshold of -1 was not given.
int Rank(long long value, long long warning, long long critical) {
  if (critical >= 0 && value > critical) return 2;
  if (warning >= 0 && value > warning) return 1;
  return 0;
}

std::string Threshold(long long value, long long scale = 1) {
  return value < 0 ? std::string() : std::to_string(value * scale);
}

// The age thresholds are minutes; ages are compared in seconds.
int AgeRank(const QueueStats& stats, const DestinationStats& row, const StatOptions& options) {
  if (!row.dated) return 0;
  const long long age = AgeSeconds(stats, row.oldest);
  return Rank(age, options.ageWarning < 0 ? -1 : options.ageWarning * 60,
              options.ageCritical < 0 ? -1 : options.ageCritical * 60);
}

}  // namespace

int WriteStatCheck(const QueueStats& stats, const StatOptions& options) {
  long long largest = 0;
  for (const DestinationStats* row : stats.destinations) largest = std::max<long long>(largest, row->count);
  const int status = std::max({Rank(stats.totals.count, options.warning, options.critical),
                               Rank(largest, options.domainWarning, options.domainCritical),
                               AgeRank(stats, stats.totals, options)});

  std::string line = std::string("QUEUE ") + kStatusWords[status] + " - " +
                     std::to_string(stats.totals.count) +
                     (stats.totals.count == 1 ? " message" : " messages");
  const long long oldestAge = stats.totals.dated ? AgeSeconds(stats, stats.totals.oldest) : 0;
  if (stats.totals.dated) line += ", oldest " + AgeText(oldestAge);
  line += " | messages=" + std::to_string(stats.totals.count) + ";" + Threshold(options.warning) + ";" +
          Threshold(options.critical) + ";0";
  line += " largest_destination=" + std::to_string(largest) + ";" + Threshold(options.domainWarning) + ";" +
          Threshold(options.domainCritical) + ";0";
  line += " oldest=" + std::to_string(oldestAge) + "s;" + Threshold(options.ageWarning, 60) + ";" +
          Threshold(options.ageCritical, 60) + ";0";
  line += " unprocessed=" + std::to_string(stats.unprocessed.count) + ";;;0\n";
  std::fputs(line.c_str(), stdout);

  // Then each destination past a threshold of its own, in the order asked.
  for (const DestinationStats* row : ShownDestinations(stats, options)) {
    const int rank = std::max(Rank(row->count, options.domainWarning, options.domainCritical),
                              AgeRank(stats, *row, options));
    if (rank == 0) continue;
    std::string detail = ConsoleName(std::string(row->name)) + ": " + std::to_string(row->count) +
                         (row->count == 1 ? " message" : " messages");
    if (row->dated) detail += ", oldest " + AgeText(AgeSeconds(stats, row->oldest));
    detail += std::string(" (") + kStatusWords[rank] + ")\n";
    std::fputs(detail.c_str(), stdout);
  }
  return status;
}
