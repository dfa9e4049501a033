#include <algorithm>
#include <string>
#include <vector>

#include "stat/name_text.h"
#include "stat/output_stream.h"
#include "stat/stat_output.h"

namespace {

const char* const kStatusWords[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};

// A monitoring system shows the lines after the status line; a flood of
// destinations must not bury it.
constexpr std::size_t kMostDetailLines = 20;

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

// What the scan could not measure, each in words; empty when it saw all.
std::vector<std::string> Unmeasured(const QueueStats& stats) {
  std::vector<std::string> problems;
  if (stats.problems.memoryRanOut)
    problems.push_back("memory ran out after " + std::to_string(stats.totals.count) +
                       " command files; the counts are incomplete");
  const std::uint32_t unreadable = stats.kinds[static_cast<int>(UnprocessedKind::Unreadable)].count;
  if (unreadable > 0) {
    std::string reasons;
    for (int reason = 0; reason < kUnreadableReasons; ++reason) {
      if (stats.unreadableReasons[reason] == 0) continue;
      reasons += (reasons.empty() ? "" : ", ") + std::string(kUnreadableReasonTexts[reason]);
    }
    problems.push_back(std::to_string(unreadable) + " of " + std::to_string(stats.totals.count) +
                       " command files could not be read (" + reasons + ")");
  }
  return problems;
}

std::string Messages(std::uint32_t count) {
  return std::to_string(count) + (count == 1 ? " message" : " messages");
}

}  // namespace

int WriteStatCheck(const QueueStats& stats, const StatOptions& options) {
  long long largest = 0;
  for (const DestinationStats* row : stats.destinations) largest = std::max<long long>(largest, row->count);
  const int measured = std::max({Rank(stats.totals.count, options.warning, options.critical),
                                 Rank(largest, options.domainWarning, options.domainCritical),
                                 AgeRank(stats, stats.totals, options)});
  // What was measured critical stays critical; short of that, a queue seen
  // only in part is no OK, WARNING or the like: it is unknown.
  const std::vector<std::string> problems = Unmeasured(stats);
  const int status = measured == 2 || problems.empty() ? measured : 3;

  std::string said;
  for (const std::string& problem : problems) said += (said.empty() ? "" : "; ") + problem;
  std::string line = std::string("QUEUE ") + kStatusWords[status] + " - ";
  if (status == 3) {
    line += said;
  } else {
    line += Messages(stats.totals.count);
    if (stats.totals.dated) line += ", oldest " + AgeText(AgeSeconds(stats, stats.totals.oldest));
    if (!said.empty()) line += "; " + said;
  }
  // A value that could not be measured is "U", never a number that reads
  // as one.
  const std::string oldest =
      stats.totals.dated ? std::to_string(AgeSeconds(stats, stats.totals.oldest)) + "s" : "U";
  line += " | messages=" + std::to_string(stats.totals.count) + ";" + Threshold(options.warning) + ";" +
          Threshold(options.critical) + ";0";
  line += " largest_destination=" + std::to_string(largest) + ";" + Threshold(options.domainWarning) + ";" +
          Threshold(options.domainCritical) + ";0";
  line += " oldest=" + oldest + ";" + Threshold(options.ageWarning, 60) + ";" +
          Threshold(options.ageCritical, 60) + ";0";
  line += " unprocessed=" + std::to_string(stats.unprocessed.count) + ";;;0";
  line += " unreadable=" + std::to_string(stats.kinds[static_cast<int>(UnprocessedKind::Unreadable)].count) +
          ";;;0\n";
  Emit(line);

  // Then each destination past a threshold of its own, in the order asked.
  std::size_t shown = 0, more = 0;
  for (const DestinationStats* row : ShownDestinations(stats, options)) {
    const int rank = std::max(Rank(row->count, options.domainWarning, options.domainCritical),
                              AgeRank(stats, *row, options));
    if (rank == 0) continue;
    if (shown == kMostDetailLines) {
      ++more;
      continue;
    }
    ++shown;
    std::string detail = CheckName(row->name) + ": " + Messages(row->count);
    if (row->dated) detail += ", oldest " + AgeText(AgeSeconds(stats, row->oldest));
    detail += std::string(" (") + kStatusWords[rank] + ")\n";
    Emit(detail);
  }
  if (more > 0) Emit("... and " + std::to_string(more) + " more\n");
  return status;
}
