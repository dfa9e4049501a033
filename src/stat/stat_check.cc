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

// 2 where the critical threshold alerts, 1 where the warning one does,
// else 0.
int Rank(double value, const Threshold& warning, const Threshold& critical) {
  if (critical.Alerts(value)) return 2;
  if (warning.Alerts(value)) return 1;
  return 0;
}

// The threshold that set a rank, in words for the status line.
std::string Crossed(int rank, const Threshold& warning, const Threshold& critical, const std::string& unit) {
  return rank == 2 ? "critical " + critical.InWords(unit) : "warning " + warning.InWords(unit);
}

// Ages are compared in minutes, the thresholds' unit.
double AgeMinutes(const QueueStats& stats, const DestinationStats& row) {
  return static_cast<double>(AgeSeconds(stats, row.oldest)) / 60.0;
}

int AgeRank(const QueueStats& stats, const DestinationStats& row, const StatOptions& options) {
  if (!row.dated) return 0;
  return Rank(AgeMinutes(stats, row), options.ageWarning, options.ageCritical);
}

// A performance-data label: in single quotes, with nothing in it that could
// end it or start a value.
std::string Label(std::string_view name) {
  std::string label = ShownName(name);
  for (char& c : label)
    if (c == '\'' || c == '=' || c == '|') c = '_';
  return "'" + label + "'";
}

// What the scan could not measure, each in words; empty when it saw all.
std::vector<std::string> Unmeasured(const QueueStats& stats) {
  std::vector<std::string> problems;
  if (stats.problems.memoryRanOut)
    problems.push_back("memory ran out after " + std::to_string(stats.seen) +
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
  if (stats.unjudged > 0)
    problems.push_back(std::to_string(stats.unjudged) +
                       " command files could not be read to tell whether the filters take them");
  return problems;
}

std::string Messages(std::uint32_t count) {
  return std::to_string(count) + (count == 1 ? " message" : " messages");
}

}  // namespace

int WriteStatCheck(const QueueStats& stats, const StatOptions& options) {
  const DestinationStats* largest = nullptr;
  for (const DestinationStats* row : stats.destinations)
    if (!largest || row->count > largest->count) largest = row;
  const std::uint32_t largestCount = largest ? largest->count : 0;
  const int countRank = Rank(stats.totals.count, options.warning, options.critical);
  const int largestRank = Rank(largestCount, options.domainWarning, options.domainCritical);
  const int ageRank = AgeRank(stats, stats.totals, options);
  const int measured = std::max({countRank, largestRank, ageRank});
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
    // Each threshold that set the status first, with its value and range;
    // then the queue in short.
    std::vector<std::string> parts;
    const std::string oldest = stats.totals.dated ? AgeText(AgeSeconds(stats, stats.totals.oldest)) : "";
    if (measured > 0 && ageRank == measured)
      parts.push_back("oldest message waiting " + oldest + " (" +
                      Crossed(ageRank, options.ageWarning, options.ageCritical, "m") + ")");
    if (measured > 0 && largestRank == measured)
      parts.push_back("largest destination " + CheckName(largest ? largest->name : "") + ": " +
                      Messages(largestCount) + " (" +
                      Crossed(largestRank, options.domainWarning, options.domainCritical, "") + ")");
    if (measured > 0 && countRank == measured)
      parts.push_back(Messages(stats.totals.count) + " (" +
                      Crossed(countRank, options.warning, options.critical, "") + ")");
    else
      parts.push_back(
          Messages(stats.totals.count) +
          (stats.totals.dated && !(measured > 0 && ageRank == measured) ? ", oldest " + oldest : ""));
    for (std::size_t i = 0; i < parts.size(); ++i) line += (i ? "; " : "") + parts[i];
    if (!said.empty()) line += "; " + said;
  }
  // Counts of a part of the queue say which part.
  if (options.filter.Any()) line += "; filters: " + FiltersInWords(options.filter, CheckName);
  // A value that could not be measured is "U", never a number that reads
  // as one. The thresholds are echoed as given; the age's in seconds.
  const std::string oldest =
      stats.totals.dated ? std::to_string(AgeSeconds(stats, stats.totals.oldest)) + "s" : "U";
  line += " | messages=" + std::to_string(stats.totals.count) + ";" + options.warning.text + ";" +
          options.critical.text + ";0";
  line += " largest_destination=" + std::to_string(largestCount) + ";" + options.domainWarning.text + ";" +
          options.domainCritical.text + ";0";
  line +=
      " oldest=" + oldest + ";" + options.ageWarning.Scaled(60) + ";" + options.ageCritical.Scaled(60) + ";0";
  line += " unprocessed=" + std::to_string(stats.unprocessed.count) + ";;;0";
  line += " unreadable=" + std::to_string(stats.kinds[static_cast<int>(UnprocessedKind::Unreadable)].count) +
          ";;;0";
  // The largest destinations, each with the thresholds of one.
  std::vector<const DestinationStats*> byCount = SortedDestinations(stats, SortKey::Count);
  if (options.perfdataDestinations >= 0 &&
      byCount.size() > static_cast<std::size_t>(options.perfdataDestinations))
    byCount.resize(static_cast<std::size_t>(options.perfdataDestinations));
  for (const DestinationStats* row : byCount)
    line += " " + Label(row->name) + "=" + std::to_string(row->count) + ";" + options.domainWarning.text +
            ";" + options.domainCritical.text + ";0";
  Emit(line + "\n");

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
